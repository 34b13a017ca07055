#include "bmp_image.h"

namespace korvane::samples {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

}  // namespace

void PutBitmapInfoHeader(Bytes& out, int width, int height_field, int bits_per_pixel,
                         std::uint32_t image_size) {
  PutU32(out, kInfoHeaderSize);
  PutI32(out, width);
  PutI32(out, height_field);  // positive: rows are stored bottom-up
  PutU16(out, 1);             // planes
  PutU16(out, static_cast<std::uint32_t>(bits_per_pixel));
  PutU32(out, 0);  // BI_RGB, uncompressed
  PutU32(out, image_size);
  PutI32(out, kPixelsPerMetre);
  PutI32(out, kPixelsPerMetre);
  PutU32(out, 0);  // colours used: all
  PutU32(out, 0);  // important colours: all
}

Bytes EncodeBmp24(const Canvas& canvas) {
  const int width = canvas.width();
  const int height = canvas.height();
  const std::uint32_t row_size = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  const std::uint32_t image_size = row_size * static_cast<std::uint32_t>(height);

  Bytes out;
  out.reserve(kFileHeaderSize + kInfoHeaderSize + image_size);
  out += "BM";
  PutU32(out, kFileHeaderSize + kInfoHeaderSize + image_size);
  PutU32(out, 0);  // reserved
  PutU32(out, kFileHeaderSize + kInfoHeaderSize);
  PutBitmapInfoHeader(out, width, height, 24, image_size);

  for (int y = height - 1; y >= 0; --y) {
    const std::size_t row_start = out.size();
    for (int x = 0; x < width; ++x) {
      const Rgba pixel = canvas.At(x, y);
      PutU8(out, pixel.b);
      PutU8(out, pixel.g);
      PutU8(out, pixel.r);
    }
    out.append(row_start + row_size - out.size(), '\0');
  }
  return out;
}

}  // namespace korvane::samples
