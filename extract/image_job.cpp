#include "image_job.h"

#include <algorithm>
#include <limits>
#include <new>

#include "images/bmp_writer.h"
#include "texts.h"
#include "zlib_inflater.h"

namespace korvane {
namespace {

constexpr std::size_t kLargestInflatedFile = std::numeric_limits<std::int32_t>::max();

// Inflates the whole block into `out`, with the limits of InflateBlockToFile: a damaged
// stream or one past 2^31-1 bytes gives false; a stream cut short inside its block gives
// what its bytes inflate to.
bool InflateAll(const BlockBuffer& block, BlockBuffer& out) {
  ZlibInflater inflater(block.data(), block.size());
  if (!inflater.ok()) return false;
  // A BMP inflates to a few times its block; the buffer grows in place from there.
  std::size_t capacity = std::clamp<std::size_t>(block.size() * 4, 4096, kLargestInflatedFile);
  out.Resize(capacity);
  std::size_t total = 0;
  for (;;) {
    if (total == capacity) {
      if (capacity == kLargestInflatedFile) return false;
      capacity = std::min(capacity * 2, kLargestInflatedFile + 1);
      out.Extend(capacity);
    }
    std::size_t produced = 0;
    const auto step = inflater.Inflate(out.data() + total, capacity - total, produced);
    total += produced;
    if (step == ZlibInflater::Step::Error || total > kLargestInflatedFile) return false;
    if (step != ZlibInflater::Step::Output) break;
  }
  out.Extend(total);
  return true;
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
    if (!InflateAll(block, bmp)) {
      bmp = {};
      return;  // damaged: as stored, an empty file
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
