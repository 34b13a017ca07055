#pragma once

// Images for the tests of --png: pictures of known pixels written as BMP files in each of
// the variants project files hold, and PNG files read back with libpng's own reader, so
// that what korvane wrote is checked by a decoder that is not its own.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::fixture {

using Bytes = std::string;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// width x height pixels, top row first.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Rgb> pixels;

  Rgb at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// A picture of `colours` distinct colours (at most 256) in a pattern that puts different
// colours in the corners and next to each other, drawn from `seed`.
Picture TestPicture(std::int32_t width, std::int32_t height, int colours, std::uint32_t seed);

// How a picture is stored as BMP.
struct BmpForm {
  int header = 40;         // info header size: 12, 40, 52, 56, 108 or 124
  int bits = 24;           // 1, 4 and 8 with a palette of the picture's colours; 24; 32
  bool top_down = false;   // a negative height (not with a 12-byte header)
  bool bitfields = false;  // 32-bit only: compression 3 with the masks below
  int red_byte = 2, green_byte = 1, blue_byte = 0;  // the byte of each colour in a 32-bit pixel
  int palette_entries = 0;  // entries written for a palette image; 0: all the depth allows
};

// The picture as a BMP file. A palette image takes its entries from the picture's colours
// in order of first appearance (there must be few enough), the rest of the palette black.
Bytes EncodeBmp(const Picture& picture, const BmpForm& form = {});

// A PNG file decoded by libpng into R, G, B, A (a tRNS colour key becomes alpha 0).
struct DecodedPng {
  bool ok = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool has_alpha = false;  // the file has an alpha channel or a tRNS chunk
  std::vector<std::uint8_t> rgba;
};
DecodedPng DecodePng(const Bytes& png);

}  // namespace korvane::fixture
