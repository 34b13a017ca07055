#include "writing/image_job.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "images/bmp_writer.h"
#include "reading/fast_inflate.h"
#include "writing/large_image.h"
#include "common/texts.h"
#include "writing/resource_output.h"

namespace korvane {
namespace {

enum class Inflated { Whole, Damaged, TooLarge };

// Keeps what is inflated in a block of memory that grows as it comes, up to kImageInMemory
// bytes; a write past that is refused.
class CappedMemorySink final : public FileSink {
 public:
  // A BMP inflates to a few times its block; the buffer grows in place from `first`.
  CappedMemorySink(BlockBuffer& out, std::size_t first)
      : out_(out), capacity_(std::clamp<std::size_t>(first, 4096, kImageInMemory)) {
    out_.Resize(capacity_);
  }

  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (count > kImageInMemory - size_) return false;
    if (count > capacity_ - size_) {
      capacity_ = std::min(std::max(capacity_ * 2, size_ + count), kImageInMemory);
      out_.Extend(capacity_);
    }
    std::memcpy(out_.data() + size_, data, count);
    size_ += count;
    return true;
  }

  std::size_t size() const { return size_; }

 private:
  BlockBuffer& out_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// Inflates the whole block into `out` as InflateSource inflates it into a file: a damaged
// stream gives Damaged; a stream cut short inside its block gives what its bytes inflate
// to. Past kImageInMemory bytes it stops: TooLarge.
Inflated InflateAll(const BlockBuffer& block, BlockBuffer& out) {
  // A whole, valid stream: at once, by the fast inflater, into a room guessed from the
  // block's size and, when that is too small, into the largest; any other stream, or one
  // larger than that, is zlib's to judge.
  for (std::size_t room = std::clamp<std::size_t>(block.size() * 8, 4096, kImageInMemory);;
       room = kImageInMemory) {
    out.Resize(room);
    std::size_t produced = 0;
    const FastInflate verdict = InflateWhole(block.data(), block.size(), out.data(), room, produced);
    if (verdict == FastInflate::Done) {
      out.Extend(produced);
      return Inflated::Whole;
    }
    if (verdict == FastInflate::NotSure || room == kImageInMemory) break;
  }
  MemorySource source(block.data(), block.size());
  CappedMemorySink sink(out, block.size() * 4);
  switch (InflateSource(source, sink)) {
    case FileContent::Produced::Complete: break;
    case FileContent::Produced::WriteFailed: return Inflated::TooLarge;
    default: return Inflated::Damaged;
  }
  out.Extend(sink.size());
  return Inflated::Whole;
}

}  // namespace

void ImageJob::Convert() noexcept {
  if (source == Source::ZlibFile) {
    // In memory within its room; a block that inflates to more is counted by zlib here and
    // written by zlib's second pass on the walk's thread.
    ahead = InflateAhead(block.data(), block.size(), room);
    result = Result::AsStored;
    return;
  }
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
