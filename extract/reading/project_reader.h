#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/walk_failure.h"
#include "common/unique_fd.h"

namespace korvane {

// Every failure of a reader is a WalkFailure thrown where it is found, at the field read
// last (FieldStart()): CutShort when the project file ended before a field, block or name
// was complete, or could not be read (with the failed read's error number; 0 when the file
// ended too soon); OutOfMemory when no memory could be had for a block or a name (the cause
// says how large it was); NotOpened when the file could not be opened for reading (missing,
// unreadable, or locked for writing by another program); Damaged for a negative length.

// The int32 stored little-endian in the four bytes at `bytes`, as every field is stored.
inline std::int32_t LittleEndianInt32(const std::uint8_t* bytes) {
  const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                              std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  return static_cast<std::int32_t>(value);
}

// The bytes of the last block read. It keeps its storage from block to block and grows
// only when a larger block comes, without clearing the bytes it is about to overwrite.
class BlockBuffer {
 public:
  const std::uint8_t* data() const { return data_.get(); }
  std::uint8_t* data() { return data_.get(); }
  std::size_t size() const { return size_; }

  // Makes room for exactly `size` bytes; the old content is not kept.
  void Resize(std::size_t size);

  // Makes room for exactly `size` bytes keeping the first min(size, size()) of them. The
  // storage is extended in place where the allocator can (large allocations are remapped,
  // not copied), so growing a block step by step never holds two copies of a large one.
  void Extend(std::size_t size);

  // Exchanges the two buffers' storage and sizes: a block handed over without a copy.
  void Swap(BlockBuffer& other) noexcept {
    data_.swap(other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
  }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const noexcept;
  };
  std::unique_ptr<std::uint8_t[], Free> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A forward reader of project fields. Numbers are 32-bit little-endian signed integers.
// The project file itself is a FileReader; the layers of the later format versions (the
// decoding of an obfuscated file, the inflating of a compressed section) are readers over
// another reader, so one walk reads a field the same way whatever lies beneath it.
class ProjectReader {
 public:
  virtual ~ProjectReader() = default;

  // The position in the project file, which is what the progress bar shows. A layer
  // reports the position of the file beneath it.
  virtual std::int64_t Position() const = 0;

  // Moves `count` bytes forward without handing them out.
  virtual void Skip(std::int64_t count) = 0;

  // Exactly `count` bytes into `destination`; CutShort when they are not there.
  virtual void Read(std::uint8_t* destination, std::size_t count) = 0;

  // Fields a walk once passed over and now reads: `count` bytes into `destination` when
  // they are certainly all there (true); otherwise a move past them as Skip(count) makes
  // (false). Either way the reader ends where Skip(count) leaves it and fails only where
  // Skip(count) fails, so reading the fields never changes where or why a walk stops.
  virtual bool ReadOrSkip(std::uint8_t* destination, std::size_t count) = 0;

  // Throws CutShort when `count` more bytes certainly cannot follow, before a caller
  // obtains memory for them; `what` names the field ("a block"). A layer that cannot know
  // its length checks what it can.
  virtual void RequireAvailable(std::int64_t count, const char* what) = 0;

  // Whether the bytes come from inflating a compressed block (8.x): a block read from it
  // may be far larger than the project file, so items are streamed from it, never read
  // whole into memory.
  virtual bool Inflates() const { return false; }

  // Exactly `count` bytes of the file from `offset` on, without moving the position; false
  // where they are not all there, where the file could not be read, or where the reader
  // cannot look ahead. Safe to call from another thread while the walk reads (the inflater
  // of version 8 reads its next block ahead with it).
  virtual bool PeekAt(std::int64_t /*offset*/, std::uint8_t* /*destination*/,
                      std::size_t /*count*/) const {
    return false;
  }

  // Records that a field begins at file offset `position`; a layer passes it down, so
  // the file knows where the walk stands whichever layer reads.
  virtual void NoteFieldStart(std::int64_t position) { field_start_ = position; }
  // Where the field read last (or being read) begins: where a failed read stopped the walk.
  // A layer tells the file's, beneath it.
  virtual std::int64_t FieldStart() const { return field_start_; }

  // An int32 length n and n bytes. Throws a WalkFailure: Damaged for a negative length,
  // CutShort when fewer than n bytes are left (checked before any memory is obtained, so a
  // hostile length costs nothing) and OutOfMemory when the n bytes cannot be had.
  // Leaves the position after the block.
  void ReadBlock(BlockBuffer& block) { ReadBlockOfLength(block, ReadLength()); }
  // The same when the length (not negative) has been read already.
  virtual void ReadBlockOfLength(BlockBuffer& block, std::int32_t length);

  std::int32_t ReadInt32();
  // An int32 that must not be negative (a length, or a count that leads to a skip);
  // WalkFailure (Damaged) otherwise.
  std::int32_t ReadLength();
  // A skipped string: an int32 length and that many bytes, passed over.
  void SkipString();
  // An int32 length and that many bytes. From an inflating reader, at most the first
  // kLongestKeptName of them are kept, the rest passed over.
  std::string ReadName();
  static constexpr std::int32_t kLongestKeptName = 64 * 1024;

 protected:
  // OutOfMemory at the field read last: "out of memory for a block of 1.9 GB".
  WalkFailure NoMemoryFor(const char* what, std::int64_t length) const;
  // CutShort at the field read last, with the failed call's error number (0: none).
  WalkFailure CutShortHere(const std::string& cause, int error = 0) const {
    return WalkFailure::CutShort(cause, FieldStart(), error);
  }

 private:
  std::int64_t field_start_ = 0;
};

// The project file opened for one forward pass. Skipped bytes are never read: a skip only
// moves the read position, which may pass the end of the file; the next read then fails.
//
// Small reads go through a read-ahead buffer so that a run of fields costs one system
// call; the bytes of a large block go straight from the file into the block buffer.
class FileReader final : public ProjectReader {
 public:
  // Opens the file for reading and takes a shared lock on it, so that no other program
  // can take a write lock while the walk reads it. Throws NotOpened on failure.
  explicit FileReader(const std::string& path);
  // A second reader of the file `other` has open (the same file, whatever its path names
  // meanwhile, under the same lock), standing at `position`. Throws NotOpened when no
  // descriptor can be had.
  FileReader(const FileReader& other, std::int64_t position);

  std::int64_t Size() const { return size_; }
  std::int64_t Position() const override { return position_; }
  void Skip(std::int64_t count) override { position_ += count; }
  void Read(std::uint8_t* destination, std::size_t count) override;
  bool ReadOrSkip(std::uint8_t* destination, std::size_t count) override;
  void RequireAvailable(std::int64_t count, const char* what) override;
  bool PeekAt(std::int64_t offset, std::uint8_t* destination, std::size_t count) const override;

 private:
  std::size_t ReadAt(std::int64_t offset, std::uint8_t* destination, std::size_t count);

  UniqueFd fd_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;

  static constexpr std::size_t kReadAhead = 64 * 1024;
  std::unique_ptr<std::uint8_t[]> ahead_;
  std::int64_t ahead_offset_ = 0;  // file offset of ahead_[0]
  std::size_t ahead_size_ = 0;     // valid bytes in ahead_
};

}  // namespace korvane
