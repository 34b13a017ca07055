#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "images/image_conversion.h"
#include "common/file_output.h"
#include "writing/resource_output.h"
#include "reading/project_reader.h"

namespace korvane {

// One image of a --png run on its way to the output, or one zlib block of any run inflated
// ahead: read by the walk, converted or inflated on a worker thread (ConversionWorkers),
// then written and logged by the walk's thread in the order the items came (ItemStore).
struct ImageJob {
  enum class Source {
    ZlibBmp,  // a zlib block holding a whole BMP file (versions before 8, every loading image)
    Bgra,     // width x height B, G, R, A pixels (8.x sprites and backgrounds)
    ZlibFile, // a zlib block whose file is its content, whatever it holds (read ahead: it is
              // inflated on a worker and written as stored, `stem` its whole name)
  };
  enum class Result {
    Png,       // `conversion.png` is the file, named .png
    Bmp,       // the inflated BMP in `bmp` is the file, named .bmp; `conversion.reason` says why
    AsStored,  // the block is written exactly as a run without --png writes it, named .bmp
    Large,     // the block inflates past kImageInMemory: the walk's thread converts it
               // through a scratch file (WriteLargeImage)
  };

  // Filled by the walk.
  BlockBuffer block;
  Source source = Source::ZlibBmp;
  std::int32_t width = 0;  // Bgra only
  std::int32_t height = 0;
  bool key_bottom_left = false;  // ZlibBmp only: the item's transparent flag
  Subfolder folder = Subfolder::Sprites;
  std::string stem;  // the file's name without its extension
  std::string line;  // the item's log line
  // ZlibFile: whether `block` is a copy of the walk's (else it was taken over), and the most
  // its content may take in memory (set by the ordered writer, within what may be held ahead).
  bool copied = true;
  std::size_t room = 0;
  std::size_t held = 0;  // what the ordered writer counts the job as holding while it waits

  // Filled by Convert.
  Result result = Result::AsStored;
  Conversion conversion;
  BlockBuffer bmp;
  InflatedAhead ahead;  // ZlibFile: the block's content, when the worker could make it
  bool done = false;  // read and written under ConversionWorkers' lock

  // Converts the image: on a worker thread, touching nothing but the job. A zlib block that
  // cannot be inflated, or BGRA pixels that do not fill the declared size, are left to be
  // written as stored (they are damaged items, as without --png); one that inflates past
  // kImageInMemory is left to the walk's thread (Large). Never throws.
  void Convert() noexcept;

  // The bytes a converted job holds until it is written: its file, its BMP, its block.
  std::size_t HeldOnceConverted() const {
    return conversion.png.size + bmp.size() + block.size() +
           (ahead.content ? ahead.content->size : 0);
  }
};

}  // namespace korvane
