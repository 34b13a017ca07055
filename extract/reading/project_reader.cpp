#include "reading/project_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "reading/file_locks.h"

namespace korvane {
namespace {

// The size of the open file; CutShort at `offset` (-1 before any field) when fstat fails.
std::int64_t FileSize(int fd, std::int64_t offset) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    throw WalkFailure::CutShort(std::string("fstat: ") + std::strerror(error), offset, error);
  }
  return info.st_size;
}

// A size for people: "4000 bytes", "1.9 GB".
std::string HumanSize(std::int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static constexpr const char* kUnits[] = {"kB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  while (value >= 1000 && unit < 2) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

void BlockBuffer::Free::operator()(std::uint8_t* p) const noexcept { std::free(p); }

void BlockBuffer::Resize(std::size_t size) {
  if (size > capacity_) {
    data_.reset();  // give the old storage back before asking for the larger one
    capacity_ = 0;
    auto* storage = static_cast<std::uint8_t*>(std::malloc(size));
    if (storage == nullptr) throw std::bad_alloc();
    data_.reset(storage);
    capacity_ = size;
  }
  size_ = size;
}

void BlockBuffer::Extend(std::size_t size) {
  if (size > capacity_) {
    auto* storage = static_cast<std::uint8_t*>(std::realloc(data_.get(), size));
    if (storage == nullptr) throw std::bad_alloc();
    (void)data_.release();  // realloc has taken the old storage over
    data_.reset(storage);
    capacity_ = size;
  }
  size_ = size;
}

WalkFailure ProjectReader::NoMemoryFor(const char* what, std::int64_t length) const {
  return {WalkFailureKind::OutOfMemory,
          std::string("out of memory for ") + what + " of " + HumanSize(length), FieldStart()};
}

FileReader::FileReader(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
  if (!fd_) {
    const int error = errno;
    throw WalkFailure::NotOpened("cannot open " + path + ": " + std::strerror(error), error);
  }
  if (!LockShared(fd_.get())) {
    throw WalkFailure::NotOpened(path + " is locked for writing by another program");
  }
  size_ = FileSize(fd_.get(), -1);
  ahead_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadAhead);
}

FileReader::FileReader(const FileReader& other, std::int64_t position)
    : fd_(::fcntl(other.fd_.get(), F_DUPFD_CLOEXEC, 0)), size_(other.size_), position_(position) {
  if (!fd_) {
    const int error = errno;
    throw WalkFailure::NotOpened(
        std::string("cannot open the project file again: ") + std::strerror(error), error);
  }
  ahead_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadAhead);
}

std::int32_t ProjectReader::ReadInt32() {
  NoteFieldStart(Position());
  std::uint8_t bytes[4];
  Read(bytes, sizeof bytes);
  return LittleEndianInt32(bytes);
}

std::int32_t ProjectReader::ReadLength() {
  const std::int32_t length = ReadInt32();
  if (length < 0) {
    throw WalkFailure(WalkFailureKind::Damaged, "negative length " + std::to_string(length),
                      FieldStart());
  }
  return length;
}

void ProjectReader::SkipString() { Skip(ReadLength()); }

void ProjectReader::ReadBlockOfLength(BlockBuffer& block, std::int32_t length) {
  RequireAvailable(length, "a block");
  try {
    block.Resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    throw NoMemoryFor("a block", length);
  }
  Read(block.data(), block.size());
}

std::string ProjectReader::ReadName() {
  const std::int32_t length = ReadLength();
  RequireAvailable(length, "a name");
  // A name in the file costs no more than the file; one inflated from a compressed block
  // could cost a thousand times more, so only its beginning is kept. Nothing shows more of
  // a name than that: the log shows its first 255 bytes, and no file name is that long.
  const std::int32_t kept = Inflates() ? std::min(length, kLongestKeptName) : length;
  std::string name;
  try {
    name.resize(static_cast<std::size_t>(kept));
  } catch (const std::bad_alloc&) {
    throw NoMemoryFor("a name", length);
  }
  Read(reinterpret_cast<std::uint8_t*>(name.data()), name.size());
  if (kept < length) Skip(length - kept);
  return name;
}

void FileReader::RequireAvailable(std::int64_t count, const char* what) {
  if (position_ + count <= size_) return;
  size_ = FileSize(fd_.get(), FieldStart());  // the file may have grown since it was opened
  if (position_ + count > size_) {
    throw CutShortHere(std::string("the file ends inside ") + what + " of " +
                       std::to_string(count) + " bytes");
  }
}

void FileReader::Read(std::uint8_t* destination, std::size_t count) {
  while (count > 0) {
    if (position_ >= ahead_offset_ && position_ < ahead_offset_ + std::int64_t(ahead_size_)) {
      const std::size_t offset = static_cast<std::size_t>(position_ - ahead_offset_);
      const std::size_t n = std::min(count, ahead_size_ - offset);
      std::memcpy(destination, ahead_.get() + offset, n);
      destination += n;
      count -= n;
      position_ += n;
      continue;
    }
    if (count >= kReadAhead) {
      const std::size_t n = ReadAt(position_, destination, count);
      position_ += n;
      if (n < count) {
        throw CutShortHere("the file ends inside a block of " + std::to_string(count) + " bytes");
      }
      return;
    }
    ahead_offset_ = position_;
    ahead_size_ = ReadAt(position_, ahead_.get(), kReadAhead);
    if (ahead_size_ == 0) throw CutShortHere("the file ends inside a field");
  }
}

// Only the size known since the file was opened (or last checked) counts: a skip never
// looks at the file, so neither does this.
bool FileReader::ReadOrSkip(std::uint8_t* destination, std::size_t count) {
  const std::int64_t start = position_;
  const std::int64_t end = start + static_cast<std::int64_t>(count);
  if (start >= 0 && end <= size_) {
    try {
      Read(destination, count);
      return true;
    } catch (const WalkFailure& failure) {
      // The file shrank, or could not be read: as a skip, the next field finds out.
      if (failure.kind() != WalkFailureKind::CutShort) throw;
    }
  }
  position_ = end;
  return false;
}

namespace {

// Up to `count` bytes of `fd` from `offset` on: how many were there (fewer at the end of the
// file), or -1 with errno set when it could not be read.
std::int64_t ReadFully(int fd, std::int64_t offset, std::uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, destination + done, count - done,
                              offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

std::size_t FileReader::ReadAt(std::int64_t offset, std::uint8_t* destination,
                                  std::size_t count) {
  const std::int64_t done = ReadFully(fd_.get(), offset, destination, count);
  if (done < 0) {
    const int error = errno;
    throw CutShortHere(std::string("read: ") + std::strerror(error), error);
  }
  return static_cast<std::size_t>(done);
}

bool FileReader::PeekAt(std::int64_t offset, std::uint8_t* destination,
                        std::size_t count) const {
  return offset >= 0 &&
         ReadFully(fd_.get(), offset, destination, count) == static_cast<std::int64_t>(count);
}

}  // namespace korvane
