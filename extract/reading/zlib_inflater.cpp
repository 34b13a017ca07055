#include "reading/zlib_inflater.h"

#include <algorithm>
#include <limits>

namespace korvane {

ZlibInflater::ZlibInflater(const std::uint8_t* data, std::size_t count)
    : data_(data), count_(count) {
  // A block's length is a non-negative int32, so the whole block fits zlib's 32-bit input
  // count and is handed over in one piece. A longer count cannot come from a project file.
  ok_ = count <= std::numeric_limits<std::int32_t>::max() && inflateInit(&stream_) == Z_OK;
  if (ok_) Rewind();
}

ZlibInflater::~ZlibInflater() {
  if (ok_) inflateEnd(&stream_);
}

void ZlibInflater::Rewind() {
  stream_.next_in = const_cast<Bytef*>(data_);
  stream_.avail_in = static_cast<uInt>(count_);
}

bool ZlibInflater::Reset() {
  if (!ok_ || inflateReset(&stream_) != Z_OK) return false;
  Rewind();
  return true;
}

ZlibInflater::Step ZlibInflater::Inflate(std::uint8_t* out, std::size_t capacity,
                                         std::size_t& produced) {
  stream_.next_out = out;
  stream_.avail_out =
      static_cast<uInt>(std::min<std::size_t>(capacity, std::numeric_limits<uInt>::max()));
  const uInt before = stream_.avail_out;
  const int status = inflate(&stream_, Z_NO_FLUSH);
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
