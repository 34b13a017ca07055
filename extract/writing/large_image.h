#pragma once

// With --png, an image too large to convert in memory (ImageJob holds at most
// kImageInMemory bytes of it): its stored form is put into a scratch file first, then read
// from there a row at a time and encoded straight into its PNG file. The memory it takes is
// a few rows and the encoder's, whatever the image's size; the scratch file counts against
// the run's write budget like any file. The result is the file a conversion in memory
// gives, with the same fallbacks: a damaged image as without --png, one that cannot be
// converted as the BMP it is stored as, with the reason.

#include <cstdint>
#include <string>

#include "reading/byte_source.h"
#include "common/file_output.h"

namespace korvane {

// The most bytes of an image (its inflated BMP, or its BGRA pixels) converted in memory.
inline constexpr std::size_t kImageInMemory = std::size_t{3} << 20;

struct LargeImage {
  enum class Source {
    ZlibBmp,  // a zlib stream of a whole BMP file; key_bottom_left: the transparent flag
    Bgra,     // width x height B, G, R, A pixels, rows top first (their size checked)
  };
  Source source = Source::ZlibBmp;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool key_bottom_left = false;
};

struct LargeImageWritten {
  WriteResult result;
  bool png = false;                     // the file was named .png; .bmp otherwise
  const char* not_converted = nullptr;  // written as .bmp under --png: why (texts::kBmp*)
};

// Writes the image of `source` as `stem` + ".png" into `folder` of `output`, or as the
// fallbacks say. When `source` cannot be read to its end nothing is written and the
// result is a failure: the source tells what happened. Never throws.
LargeImageWritten WriteLargeImage(ByteSource& source, const LargeImage& image,
                                  ResourceOutput& output, Subfolder folder,
                                  const std::string& stem) noexcept;

}  // namespace korvane
