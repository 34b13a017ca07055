#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "unique_fd.h"

namespace korvane {

// The project file ended before a field, block or name was complete, or could not be read.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No memory could be had for a block or a name; the message says how large it was.
class OutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The project file could not be opened for reading (missing, unreadable, or locked for
// writing by another program).
class OpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of the last block read. It keeps its storage from block to block and grows
// only when a larger block comes, without clearing the bytes it is about to overwrite.
class BlockBuffer {
 public:
  const std::uint8_t* data() const { return data_.get(); }
  std::uint8_t* data() { return data_.get(); }
  std::size_t size() const { return size_; }

  // Makes room for exactly `size` bytes; the old content is not kept.
  void Resize(std::size_t size);

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The project file opened for one forward pass. Numbers are 32-bit little-endian signed
// integers. Skipped bytes are never read: a skip only moves the read position, which may
// pass the end of the file; the next read then fails.
//
// Small reads go through a read-ahead buffer so that a run of fields costs one system
// call; the bytes of a large block go straight from the file into the block buffer.
class ProjectReader {
 public:
  // Opens the file for reading and takes a shared lock on it, so that no other program
  // can take a write lock while the walk reads it. Throws OpenError on failure.
  explicit ProjectReader(const std::string& path);

  std::int64_t Size() const { return size_; }
  std::int64_t Position() const { return position_; }
  // Where the field read last (or being read) begins: where a failed read stopped the walk.
  std::int64_t FieldStart() const { return field_start_; }

  std::int32_t ReadInt32();
  void Skip(std::int64_t count) { position_ += count; }

  // A skipped string: an int32 length and that many bytes, passed over unread.
  void SkipString();

  // An int32 length n and n bytes. Throws std::range_error for a negative length,
  // ReadError when fewer than n bytes are left in the file (checked before any memory is
  // obtained, so a hostile length costs nothing) and OutOfMemory when the n bytes cannot
  // be had. Leaves the position after the block.
  void ReadBlock(BlockBuffer& block);
  std::string ReadName();

 private:
  std::int32_t ReadLength();
  void RequireAvailable(std::int64_t count, const char* what);
  void ReadExactly(std::uint8_t* destination, std::size_t count);
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* destination, std::size_t count);

  UniqueFd fd_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  std::int64_t field_start_ = 0;

  static constexpr std::size_t kReadAhead = 64 * 1024;
  std::unique_ptr<std::uint8_t[]> ahead_;
  std::int64_t ahead_offset_ = 0;  // file offset of ahead_[0]
  std::size_t ahead_size_ = 0;     // valid bytes in ahead_
};

}  // namespace korvane
