#include "image_fixture.h"

#include <png.h>

#include <algorithm>
#include <stdexcept>

#include "little_endian.h"

namespace korvane::fixture {

Picture TestPicture(std::int32_t width, std::int32_t height, int colours, std::uint32_t seed) {
  std::vector<Rgb> palette;
  std::uint32_t state = seed * 2654435761u + 1;
  while (static_cast<int>(palette.size()) < colours) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const Rgb colour{static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(state >> 8),
                     static_cast<std::uint8_t>(state >> 16)};
    if (std::find(palette.begin(), palette.end(), colour) == palette.end()) {
      palette.push_back(colour);
    }
  }
  Picture picture{width, height, {}};
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const auto index = static_cast<std::size_t>(x * 7 + y * 3 + (x * y) % 5) % palette.size();
      picture.pixels.push_back(palette[index]);
    }
  }
  return picture;
}

Bytes EncodeBmp(const Picture& picture, const BmpForm& form) {
  const bool core = form.header == 12;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;
  if (form.bits <= 8) {
    for (const Rgb& colour : picture.pixels) {
      auto found = std::find(palette.begin(), palette.end(), colour);
      if (found == palette.end()) {
        palette.push_back(colour);
        found = palette.end() - 1;
      }
      indices.push_back(static_cast<std::uint8_t>(found - palette.begin()));
    }
    if (palette.size() > (1u << form.bits)) throw std::invalid_argument("too many colours");
  }
  const std::uint32_t entries =
      form.bits > 8 ? 0 : form.palette_entries != 0 ? form.palette_entries : 1u << form.bits;
  const std::size_t entry_size = core ? 3 : 4;
  const bool masks_after_header = form.bitfields && form.header == 40;
  const std::size_t stride = (static_cast<std::size_t>(picture.width) * form.bits + 31) / 32 * 4;
  const std::size_t offset =
      14 + form.header + (masks_after_header ? 12 : 0) + entries * entry_size;
  const std::size_t image_size = stride * static_cast<std::size_t>(picture.height);

  Bytes out = "BM";
  Put32(out, static_cast<std::uint32_t>(offset + image_size));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(offset));
  Put32(out, static_cast<std::uint32_t>(form.header));
  if (core) {
    Put16(out, static_cast<std::uint32_t>(picture.width));
    Put16(out, static_cast<std::uint32_t>(picture.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(form.bits));
  } else {
    Put32(out, static_cast<std::uint32_t>(picture.width));
    Put32(out, static_cast<std::uint32_t>(form.top_down ? -picture.height : picture.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(form.bits));
    Put32(out, form.bitfields ? 3 : 0);
    Put32(out, static_cast<std::uint32_t>(image_size));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, form.palette_entries > 0 ? static_cast<std::uint32_t>(form.palette_entries) : 0);
    Put32(out, 0);
    const std::size_t header_end = 14 + static_cast<std::size_t>(form.header);
    const std::size_t masks_at = out.size();
    if (form.bitfields) {
      Put32(out, 0xFFu << (8 * form.red_byte));
      Put32(out, 0xFFu << (8 * form.green_byte));
      Put32(out, 0xFFu << (8 * form.blue_byte));
    }
    if (!masks_after_header) {
      out.resize(std::max(out.size(), header_end), '\0');
      if (form.bitfields && form.header > 52) {
        // The alpha mask: the byte no colour uses.
        const int alpha_byte = 6 - form.red_byte - form.green_byte - form.blue_byte;
        const std::size_t alpha_at = masks_at + 12;
        for (int k = 0; k < 4; ++k) {
          out[alpha_at + static_cast<std::size_t>(k)] =
              static_cast<char>(((0xFFu << (8 * alpha_byte)) >> (8 * k)) & 0xFF);
        }
      }
    }
  }
  for (std::uint32_t i = 0; i < entries; ++i) {
    const Rgb colour = i < palette.size() ? palette[i] : Rgb{};
    out += static_cast<char>(colour.b);
    out += static_cast<char>(colour.g);
    out += static_cast<char>(colour.r);
    if (!core) out += '\0';
  }
  if (out.size() != offset) throw std::logic_error("BMP headers of the wrong size");

  for (std::int32_t row = 0; row < picture.height; ++row) {
    const std::int32_t y = form.top_down ? row : picture.height - 1 - row;
    Bytes line(stride, '\0');
    for (std::int32_t x = 0; x < picture.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(x);
      const Rgb c = picture.pixels[i];
      const auto ux = static_cast<std::size_t>(x);
      switch (form.bits) {
        case 24:
          line[3 * ux] = static_cast<char>(c.b);
          line[3 * ux + 1] = static_cast<char>(c.g);
          line[3 * ux + 2] = static_cast<char>(c.r);
          break;
        case 32:
          line[4 * ux + static_cast<std::size_t>(form.red_byte)] = static_cast<char>(c.r);
          line[4 * ux + static_cast<std::size_t>(form.green_byte)] = static_cast<char>(c.g);
          line[4 * ux + static_cast<std::size_t>(form.blue_byte)] = static_cast<char>(c.b);
          line[4 * ux + static_cast<std::size_t>(6 - form.red_byte - form.green_byte -
                                                 form.blue_byte)] = '\x7f';  // never read
          break;
        case 8: line[ux] = static_cast<char>(indices[i]); break;
        case 4: line[ux / 2] = static_cast<char>(line[ux / 2] | indices[i] << (ux % 2 ? 0 : 4)); break;
        case 1: line[ux / 8] = static_cast<char>(line[ux / 8] | indices[i] << (7 - ux % 8)); break;
        default: throw std::invalid_argument("bits");
      }
    }
    out += line;
  }
  return out;
}

DecodedPng DecodePng(const Bytes& png) {
  DecodedPng decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return decoded;
  decoded.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return decoded;
  }
  decoded.ok = true;
  decoded.width = image.width;
  decoded.height = image.height;
  return decoded;
}

}  // namespace korvane::fixture
