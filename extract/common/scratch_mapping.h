#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

// A scratch file mapped for reading. Pages that were read stay in the process until given
// back, so Release gives them all back (they are read again from the page cache when
// needed): what is read between two releases is all the file costs in memory. An empty
// file, or one that cannot be mapped, shows no bytes.
class ScratchMapping {
 public:
  ScratchMapping(int fd, std::size_t size) : size_(size) {
    if (size == 0) return;
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data != MAP_FAILED) data_ = static_cast<const std::uint8_t*>(data);
  }
  ScratchMapping(const ScratchMapping&) = delete;
  ScratchMapping& operator=(const ScratchMapping&) = delete;
  ~ScratchMapping() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }

  const std::uint8_t* data() const { return data_; }
  std::span<const std::uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }
  void Release() const {
    if (data_) ::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_DONTNEED);
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_;
};

}  // namespace korvane
