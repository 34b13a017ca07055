/*
 * Turns a stored BMP or a block of BGRA pixels into a PNG in memory. Both entry points describe
 * the picture in a PngImage, wrap the pixels in a row source and finish in Encoded. Success is a
 * null reason, so a path that fails has to set one.
 */
#include "images/image_conversion.h"

#include <new>

#include "images/bmp_reader.h"
#include "common/texts.h"

namespace korvane {
namespace {

// Both callers are noexcept, so a bad_alloc that left here would end the program; it becomes a
// reason instead.
Conversion Encoded(const PngImage& image, PngRows& rows, const PngSettings& settings) {
  Conversion conversion;
  try {
    if (!EncodePng(image, rows, conversion.png, settings)) conversion.reason = texts::kBmpNoMemory;
  } catch (const std::bad_alloc&) {
    conversion.png = {};
    conversion.reason = texts::kBmpNoMemory;
  }
  return conversion;
}

}  // namespace

Conversion BmpToPng(std::span<const std::uint8_t> bmp, bool key_bottom_left,
                    const PngSettings& settings) noexcept {
  // The image is large (it holds a 256-entry palette); it lives on this thread's stack
  // only for the conversion.
  BmpImage image;
  if (const char* reason = BmpImage::Parse(bmp, image)) return {{}, reason};
  PngImage png;
  png.width = static_cast<std::uint32_t>(image.width());
  png.height = static_cast<std::uint32_t>(image.height());
  if (key_bottom_left) {
    std::uint8_t key[3];
    image.BottomLeft(key);
    // Packed as 0xRRGGBB: key bytes 255, 0, 128 give 0xFF0080.
    png.transparent_rgb = static_cast<std::uint32_t>(key[0]) << 16 |
                          static_cast<std::uint32_t>(key[1]) << 8 | key[2];
  }
  BmpRows rows(image);
  return Encoded(png, rows, settings);
}

Conversion BgraToPng(std::span<const std::uint8_t> pixels, std::int32_t width,
                     std::int32_t height, const PngSettings& settings) noexcept {
  PngImage png;
  png.width = static_cast<std::uint32_t>(width);
  png.height = static_cast<std::uint32_t>(height);
  // Visits the alpha bytes, at 3, 7, 11 and so on, up to the first below 255; the row layout
  // depends on the answer, so it comes before encoding.
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 0xFF) {
      png.alpha = true;
      break;
    }
  }
  BgraRows rows(pixels.data(), png.width, png.alpha);
  return Encoded(png, rows, settings);
}

}  // namespace korvane
