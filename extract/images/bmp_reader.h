#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

// A BMP file checked against its own data, read row by row into RGB. The variants that
// project files hold are read: uncompressed 24 and 32 bits a pixel (32-bit also with bit
// fields, provided the colours sit in the usual bytes), 8, 4 and 1 bit with a palette,
// rows bottom-up or top-down, behind any of the usual info headers (12, 40, 52, 56, 108 or
// 124 bytes). Anything else is refused with a reason before a single pixel is read: every
// offset, size and palette entry is checked against the file's length, so no later read
// can leave the file's bytes.
//
// The alpha byte of a 32-bit image is not read: the images of project files before version
// 8 are opaque, and their transparency comes from the item's flag, not from the file.
class BmpImage {
 public:
  // Checks the file. Returns nullptr when the image can be read; otherwise the reason,
  // one of the texts::kBmp* texts. `image` is left unchanged then.
  static const char* Parse(std::span<const std::uint8_t> file, BmpImage& image);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

  // Row `y` counted from the top, as width() pixels of R, G, B into `rgb`. y must be in
  // [0, height()).
  void ReadRow(std::int32_t y, std::uint8_t* rgb) const;

  // The first pixel of the pixel array in a bottom-up file, the pixel at the bottom-left
  // corner in any: the colour that a transparent sprite shows as transparent.
  void BottomLeft(std::uint8_t rgb[3]) const;

 private:
  // The first `width` pixels of row y.
  void ReadPixels(std::int32_t y, std::size_t width, std::uint8_t* rgb) const;

  const std::uint8_t* pixels_ = nullptr;  // the first stored row
  std::size_t stride_ = 0;                // bytes from one stored row to the next
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool bottom_up_ = true;
  int bits_ = 24;
  // 32-bit with bit fields: the byte of each colour within a pixel; B, G, R otherwise.
  int red_byte_ = 2, green_byte_ = 1, blue_byte_ = 0;
  // Palette images: every index of the bit depth has an entry; those the file leaves out
  // are black.
  std::uint8_t palette_[256][3] = {};
};

// The widest and tallest image converted; larger ones are refused (texts::kBmpTooLarge).
inline constexpr std::int32_t kLargestImageSide = 1 << 16;

}  // namespace korvane
