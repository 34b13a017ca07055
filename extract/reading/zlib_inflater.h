#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace korvane {

// A zlib inflater (zlib format, default window, no preset dictionary) over one block of
// bytes in memory, at most 2^31-1 of them as a block's length allows (ok() is false for a
// longer one). Owns the z_stream and ends it exactly once.
class ZlibInflater {
 public:
  enum class Step { Output, End, InputExhausted, Error };

  ZlibInflater(const std::uint8_t* data, std::size_t count);
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;
  ~ZlibInflater();

  bool ok() const { return ok_; }

  // Starts again from the first byte of the block.
  bool Reset();

  // Inflates into `out` up to `capacity` bytes; `produced` gets the count written.
  // Output: more may follow. End: the stream ended (its Adler-32 matched). InputExhausted:
  // the block's bytes ran out before the end of the stream. Error: damaged data, a wrong
  // header or check value, or a stream that asks for a preset dictionary.
  Step Inflate(std::uint8_t* out, std::size_t capacity, std::size_t& produced);

 private:
  void Rewind();

  z_stream stream_{};
  const std::uint8_t* data_;
  std::size_t count_;
  bool ok_ = false;
};

}  // namespace korvane
