#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "common/file_output.h"
#include "images/encoded_content.h"

namespace korvane {

// How the image data is compressed. The defaults were chosen by measurement on the
// benchmark's art (docs/command-line.md, "The encoder"): every row filtered with Up (each
// byte less the one above it) and deflated by zlib with its run-length strategy (matches
// only at distance 1), which on that art was the fastest setting and smaller than level 6
// with every filter tried on every row. The file's bytes are those libpng wrote with these
// settings.
struct PngSettings {
  int level = 1;     // zlib compression level, 0-9 (the run-length strategy barely heeds it)
  int strategy = 3;  // zlib strategy: Z_RLE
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
  // Fills `row` with row `y`: width pixels of 3 or 4 bytes. Must not throw.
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

// Encodes the image straight into `sink`, a piece at a time, so that not even the PNG is
// held whole. Complete; NotEncoded: as EncodePng's false (no memory for the encoder; what
// it handed to the sink is to be thrown away); WriteFailed: the sink refused a write.
FileContent::Produced EncodePngTo(const PngImage& image, PngRows& rows, FileSink& sink,
                                  const PngSettings& settings = {});

// A PNG file encoded from rows as it is written into its file (EncodePngTo).
class PngContent final : public EncodedContent {
 public:
  PngContent(const PngImage& image, PngRows& rows) : image_(image), rows_(rows) {}
  Produced Produce(FileSink& sink) const override { return EncodePngTo(image_, rows_, sink); }

 private:
  const PngImage& image_;
  PngRows& rows_;
};

}  // namespace korvane
