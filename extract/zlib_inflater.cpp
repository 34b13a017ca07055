#include "zlib_inflater.h"

#include <algorithm>
#include <limits>

namespace korvane {
namespace {
// avail_in is 32 bits wide; a block is fed in slices no larger than this.
constexpr std::size_t kMaxSlice = std::numeric_limits<uInt>::max();
}  // namespace

ZlibInflater::ZlibInflater(const std::uint8_t* data, std::size_t count)
    : data_(data), count_(count) {
  ok_ = inflateInit(&stream_) == Z_OK;
  if (ok_) Rewind();
}

ZlibInflater::~ZlibInflater() {
  if (ok_) inflateEnd(&stream_);
}

void ZlibInflater::Rewind() {
  fed_ = std::min(count_, kMaxSlice);
  stream_.next_in = const_cast<Bytef*>(data_);
  stream_.avail_in = static_cast<uInt>(fed_);
}

bool ZlibInflater::Reset() {
  if (!ok_ || inflateReset(&stream_) != Z_OK) return false;
  Rewind();
  return true;
}

ZlibInflater::Step ZlibInflater::Inflate(std::uint8_t* out, std::size_t capacity,
                                         std::size_t& produced) {
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(std::min(capacity, kMaxSlice));
  const uInt before = stream_.avail_out;
  int status = Z_OK;
  for (;;) {
    if (stream_.avail_in == 0 && fed_ < count_) {
      const std::size_t slice = std::min(count_ - fed_, kMaxSlice);
      stream_.next_in = const_cast<Bytef*>(data_ + fed_);
      stream_.avail_in = static_cast<uInt>(slice);
      fed_ += slice;
    }
    status = inflate(&stream_, Z_NO_FLUSH);
    // Keep going while the output has room and there is input left to give.
    if (status == Z_OK && stream_.avail_out > 0 && (stream_.avail_in > 0 || fed_ < count_)) {
      continue;
    }
    break;
  }
  produced = before - stream_.avail_out;
  switch (status) {
    case Z_STREAM_END: return Step::End;
    case Z_OK:
      if (stream_.avail_out == 0) return Step::Output;
      return Step::InputExhausted;
    case Z_BUF_ERROR:
      // No progress was possible: with room left in the output, that means no input.
      return stream_.avail_out == 0 ? Step::Output : Step::InputExhausted;
    default: return Step::Error;  // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR, Z_STREAM_ERROR
  }
}

}  // namespace korvane
