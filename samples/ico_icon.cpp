/*
 * Builds the bytes of an icon file: a header, one directory entry per image, then the image data.
 * EncodeIco encodes the images before writing the directory, because each entry states its image's
 * byte size and offset. An empty list yields just the header with a count of 0.
 */
#include "ico_icon.h"

#include <stdexcept>

#include "bmp_image.h"

namespace korvane::samples {

namespace {

constexpr std::uint32_t kDirectorySize = 6;
constexpr std::uint32_t kEntrySize = 16;

// The image as an icon resource: a BITMAPINFOHEADER whose height counts both masks, the
// colour (XOR) rows, then the 1-bit AND rows, each bottom-up and padded to 4 bytes.
std::string IconImage(const Canvas& canvas) {
  // Width serves as height too, so the canvas must be square; EncodeIco checks this first.
  const int size = canvas.width();
  const std::uint32_t xor_size = static_cast<std::uint32_t>(size * size) * 4;
  // Rounds the row up to whole 32-bit words: 48 pixels need 79 / 32 = 2 words, or 8 bytes.
  const std::uint32_t mask_row_size = (static_cast<std::uint32_t>(size) + 31) / 32 * 4;
  const std::uint32_t and_size = mask_row_size * static_cast<std::uint32_t>(size);

  std::string out;
  PutBitmapInfoHeader(out, size, size * 2, 32, xor_size + and_size);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const Rgba pixel = canvas.At(x, y);
      fixture::Put8(out, pixel.b);
      fixture::Put8(out, pixel.g);
      fixture::Put8(out, pixel.r);
      fixture::Put8(out, pixel.a);
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    std::string row(mask_row_size, '\0');
    for (int x = 0; x < size; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Even an alpha of 1
      // leaves the bit clear.
      if (canvas.At(x, y).a == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    out += row;
  }
  return out;
}

}  // namespace

std::string EncodeIco(const std::vector<Canvas>& images) {
  std::vector<std::string> resources;
  for (const Canvas& canvas : images) {
    if (canvas.width() != canvas.height() || canvas.width() > 256) {
      throw std::invalid_argument("icon images must be square, at most 256 pixels a side");
    }
    resources.push_back(IconImage(canvas));
  }

  std::string out;
  fixture::Put16(out, 0);  // reserved
  fixture::Put16(out, 1);  // resource type: icon
  fixture::Put16(out, static_cast<std::uint32_t>(images.size()));
  // Image data begins right after the directory: with two images, at 6 + 2 * 16 = 38.
  std::uint32_t offset = kDirectorySize + kEntrySize * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = images[i].width();
    fixture::Put8(out, size == 256 ? 0 : size);  // 0 stands for 256
    fixture::Put8(out, size == 256 ? 0 : size);
    fixture::Put8(out, 0);  // palette colours: none
    fixture::Put8(out, 0);  // reserved
    fixture::Put16(out, 1);   // colour planes
    fixture::Put16(out, 32);  // bits per pixel
    fixture::Put32(out, static_cast<std::uint32_t>(resources[i].size()));
    fixture::Put32(out, offset);
    offset += static_cast<std::uint32_t>(resources[i].size());
  }
  // Must follow the order of the entries, since their offsets were summed in that order.
  for (const std::string& resource : resources) out += resource;
  return out;
}

}  // namespace korvane::samples
