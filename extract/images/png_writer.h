#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace korvane {

// How the encoder compresses. The defaults were chosen by measurement on the benchmark's
// art (bench/png_compare, see the README): zlib level 3 with the default strategy, and the
// filter of each row chosen among all five by the encoder's heuristic.
struct PngSettings {
  int level = 3;       // zlib compression level, 0-9
  int strategy = 0;    // zlib strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...)
  int filters = 0xF8;  // the row filters to choose from, as libspng's SPNG_FILTER_CHOICE_*
};

// The pixels a PNG holds.
struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;  // rows of R, G, B, A; otherwise R, G, B
  // RGB images only: the colour that is fully transparent wherever it occurs (a tRNS
  // chunk), the way a transparent sprite of the older versions is shown.
  std::optional<std::uint32_t> transparent_rgb;  // 0xRRGGBB
};

// Gives the encoder one row at a time, top first, so that no whole copy of the image in
// its PNG form is ever held.
class PngRows {
 public:
  // Fills `row` with row `y`: width pixels of 3 or 4 bytes.
  virtual void Row(std::uint32_t y, std::uint8_t* row) = 0;

 protected:
  ~PngRows() = default;
};

// A finished PNG file in memory.
struct PngBytes {
  struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> data;
  std::size_t size = 0;
};

// Encodes the image into a PNG file in memory. Returns false when it could not be done
// (no memory for the encoder's buffers; an image of no pixels); `out` is then empty.
bool EncodePng(const PngImage& image, PngRows& rows, PngBytes& out,
               const PngSettings& settings = {});

}  // namespace korvane
