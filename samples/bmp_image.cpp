#include "bmp_image.h"

namespace korvane::samples {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

}  // namespace

void PutBitmapInfoHeader(std::string& out, int width, int height_field, int bits_per_pixel,
                         std::uint32_t image_size) {
  fixture::Put32(out, kInfoHeaderSize);
  fixture::PutSigned32(out, width);
  fixture::PutSigned32(out, height_field);  // positive: rows are stored bottom-up
  fixture::Put16(out, 1);             // planes
  fixture::Put16(out, static_cast<std::uint32_t>(bits_per_pixel));
  fixture::Put32(out, 0);  // BI_RGB, uncompressed
  fixture::Put32(out, image_size);
  fixture::PutSigned32(out, kPixelsPerMetre);
  fixture::PutSigned32(out, kPixelsPerMetre);
  fixture::Put32(out, 0);  // colours used: all
  fixture::Put32(out, 0);  // important colours: all
}

std::string EncodeBmp24(const Canvas& canvas) {
  const int width = canvas.width();
  const int height = canvas.height();
  const std::uint32_t row_size = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  const std::uint32_t image_size = row_size * static_cast<std::uint32_t>(height);

  std::string out;
  out.reserve(kFileHeaderSize + kInfoHeaderSize + image_size);
  out += "BM";
  fixture::Put32(out, kFileHeaderSize + kInfoHeaderSize + image_size);
  fixture::Put32(out, 0);  // reserved
  fixture::Put32(out, kFileHeaderSize + kInfoHeaderSize);
  PutBitmapInfoHeader(out, width, height, 24, image_size);

  for (int y = height - 1; y >= 0; --y) {
    const std::size_t row_start = out.size();
    for (int x = 0; x < width; ++x) {
      const Rgba pixel = canvas.At(x, y);
      fixture::Put8(out, pixel.b);
      fixture::Put8(out, pixel.g);
      fixture::Put8(out, pixel.r);
    }
    out.append(row_start + row_size - out.size(), '\0');
  }
  return out;
}

}  // namespace korvane::samples
