#pragma once

// Where the bytes of a file being made come from when they are not handed over whole: a
// block held in memory, a stretch of the project read as the file is made (8.x, whose
// inflated blocks may be far larger than the project file), or a scratch file.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "common/file_output.h"
#include "reading/project_reader.h"

namespace korvane {

class ByteSource {
 public:
  // Up to `capacity` bytes into `destination`: 0 once every byte was handed out, or when a
  // read failed (failed() then tells).
  virtual std::size_t Read(std::uint8_t* destination, std::size_t capacity) noexcept = 0;
  // The bytes not yet handed out.
  virtual std::int64_t left() const = 0;
  virtual bool failed() const { return false; }
  // The bytes read from here on are shown to `tap` too (a source that streams them).
  virtual void set_tap(SourceTap* /*tap*/) {}

 protected:
  ~ByteSource() = default;
};

// `count` bytes in memory.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t count) : data_(data), left_(count) {}
  std::size_t Read(std::uint8_t* destination, std::size_t capacity) noexcept override;
  std::int64_t left() const override { return static_cast<std::int64_t>(left_); }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

// The next `length` bytes of a project reader. A failed read is kept, not thrown, so that
// it can cross the writer (which never throws); Finish throws it again on the walk's side.
class StreamSource final : public ByteSource {
 public:
  StreamSource(ProjectReader& in, std::int64_t length) : in_(in), left_(length) {}
  std::size_t Read(std::uint8_t* destination, std::size_t capacity) noexcept override;
  std::int64_t left() const override { return left_; }
  bool failed() const override { return static_cast<bool>(failure_); }

  void set_tap(SourceTap* tap) override { tap_ = tap; }
  // Every byte is shown to `copy` too, besides any tap: those the file read as it read
  // them, and in Finish those it left (a file refused, or not made).
  void set_copy(SourceTap* copy) { copy_ = copy; }

  // After the file was made (or refused): throws again what made a read fail; otherwise
  // moves the reader past the bytes not read (read and shown to the copy when there is
  // one), which may fail as any skip or read does.
  void Finish();

 private:
  ProjectReader& in_;
  std::int64_t left_;
  std::exception_ptr failure_;
  SourceTap* tap_ = nullptr;
  SourceTap* copy_ = nullptr;
};

// `length` bytes of an open file from `offset` on (a scratch file).
class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int fd, std::uint64_t offset, std::int64_t length)
      : fd_(fd), offset_(offset), left_(length) {}
  std::size_t Read(std::uint8_t* destination, std::size_t capacity) noexcept override;
  std::int64_t left() const override { return left_; }
  bool failed() const override { return failed_; }

 private:
  int fd_;
  std::uint64_t offset_;
  std::int64_t left_;
  bool failed_ = false;
};

}  // namespace korvane
