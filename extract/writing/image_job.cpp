#include "writing/image_job.h"

#include <algorithm>
#include <new>

#include "images/bmp_writer.h"
#include "writing/large_image.h"
#include "run/texts.h"
#include "reading/zlib_inflater.h"

namespace korvane {
namespace {

enum class Inflated { Whole, Damaged, TooLarge };

// Inflates the whole block into `out`, with the verdicts of InflateBlockToFile: a damaged
// stream gives Damaged; a stream cut short inside its block gives what its bytes inflate
// to. Past kImageInMemory bytes it stops: TooLarge.
Inflated InflateAll(const BlockBuffer& block, BlockBuffer& out) {
  ZlibInflater inflater(block.data(), block.size());
  if (!inflater.ok()) return Inflated::Damaged;
  // A BMP inflates to a few times its block; the buffer grows in place from there.
  constexpr std::size_t kLimit = kImageInMemory + 1;
  std::size_t capacity = std::clamp<std::size_t>(block.size() * 4, 4096, kLimit);
  out.Resize(capacity);
  std::size_t total = 0;
  for (;;) {
    if (total == capacity) {
      if (capacity == kLimit) return Inflated::TooLarge;
      capacity = std::min(capacity * 2, kLimit);
      out.Extend(capacity);
    }
    std::size_t produced = 0;
    const auto step = inflater.Inflate(out.data() + total, capacity - total, produced);
    total += produced;
    if (step == ZlibInflater::Step::Error) return Inflated::Damaged;
    if (step != ZlibInflater::Step::Output) break;
  }
  if (total > kImageInMemory) return Inflated::TooLarge;
  out.Extend(total);
  return Inflated::Whole;
}

}  // namespace

void ImageJob::Convert() noexcept {
  try {
    if (source == Source::Bgra) {
      if (!BgraSizeMatches(block.size(), width, height)) return;  // damaged: as stored
      conversion = BgraToPng({block.data(), block.size()}, width, height);
      // Not converted (no memory): the pixels are written as the 32-bit BMP they would be.
      if (conversion.converted()) result = Result::Png;
      return;
    }
    switch (InflateAll(block, bmp)) {
      case Inflated::Whole: break;
      case Inflated::Damaged:
        bmp = {};
        return;  // damaged: as stored, an empty file
      case Inflated::TooLarge:
        bmp = {};
        result = Result::Large;
        return;
    }
    block = {};
    conversion = BmpToPng({bmp.data(), bmp.size()}, key_bottom_left);
    if (conversion.converted()) {
      bmp = {};
      result = Result::Png;
    } else {
      result = Result::Bmp;
    }
  } catch (const std::bad_alloc&) {
    // Only inflating allocates outside the conversion, which catches its own failures, so
    // the block is still here. No memory to inflate: the walk's thread writes the block as stored, as it would
    // without --png, and says the image was not converted.
    bmp = {};
    conversion = {{}, texts::kBmpNoMemory};
    result = Result::AsStored;
  }
}

}  // namespace korvane
