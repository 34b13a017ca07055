#pragma once

#include <cstdint>
#include <span>

#include "images/bmp_reader.h"
#include "images/png_writer.h"

namespace korvane {

// The rows of a decoded BMP, as RGB, in the order the PNG encoder asks for them.
class BmpRows final : public PngRows {
 public:
  explicit BmpRows(const BmpImage& image) : image_(image) {}
  void Row(std::uint32_t y, std::uint8_t* row) override {
    image_.ReadRow(static_cast<std::int32_t>(y), row);
  }

 private:
  const BmpImage& image_;
};

// The rows of width-pixel BGRA rows (straight alpha, top first, packed), as RGB or RGBA.
class BgraRows final : public PngRows {
 public:
  BgraRows(const std::uint8_t* pixels, std::uint32_t width, bool alpha)
      : pixels_(pixels), width_(width), alpha_(alpha) {}
  void Row(std::uint32_t y, std::uint8_t* row) override {
    const std::uint8_t* in = pixels_ + static_cast<std::size_t>(y) * width_ * 4;
    const std::size_t step = alpha_ ? 4 : 3;
    for (std::uint32_t x = 0; x < width_; ++x, in += 4, row += step) {
      row[0] = in[2];
      row[1] = in[1];
      row[2] = in[0];
      if (alpha_) row[3] = in[3];
    }
  }

 private:
  const std::uint8_t* pixels_;
  std::uint32_t width_;
  bool alpha_;
};

// An image converted to PNG, or the reason it was not (one of texts::kBmp*); the caller
// then writes the image as it was stored.
struct Conversion {
  PngBytes png;
  const char* reason = nullptr;

  bool converted() const { return reason == nullptr; }
};

// A stored BMP file as PNG. With `key_bottom_left` (a sprite or background whose
// transparent flag is set, versions before 8) every pixel of exactly the colour of the
// bottom-left pixel is fully transparent, the others opaque; without it the image is
// opaque. Never reads outside `bmp`, never throws.
Conversion BmpToPng(std::span<const std::uint8_t> bmp, bool key_bottom_left,
                    const PngSettings& settings = {}) noexcept;

// width x height pixels of B, G, R, A (straight alpha, rows top first, packed), as 8.x
// stores them, as PNG keeping their alpha; an image whose every pixel is opaque is written
// without an alpha channel. The caller has checked that the size matches the data
// (BgraSizeMatches). Never throws.
Conversion BgraToPng(std::span<const std::uint8_t> pixels, std::int32_t width,
                     std::int32_t height, const PngSettings& settings = {}) noexcept;

}  // namespace korvane
