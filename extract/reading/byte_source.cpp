#include "reading/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace korvane {

std::size_t MemorySource::Read(std::uint8_t* destination, std::size_t capacity) noexcept {
  const std::size_t n = std::min(capacity, left_);
  if (n == 0) return 0;  // an empty block may have no bytes at all to point at
  std::memcpy(destination, data_, n);
  data_ += n;
  left_ -= n;
  return n;
}

std::size_t StreamSource::Read(std::uint8_t* destination, std::size_t capacity) noexcept {
  if (failure_) return 0;
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(left_, static_cast<std::int64_t>(capacity)));
  if (n == 0) return 0;
  try {
    in_.Read(destination, n);
  } catch (...) {
    failure_ = std::current_exception();
    return 0;
  }
  left_ -= static_cast<std::int64_t>(n);
  if (tap_) tap_->Seen(destination, n);
  if (copy_) copy_->Seen(destination, n);
  return n;
}

void StreamSource::Finish() {
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  if (copy_) {
    constexpr std::size_t kPiece = 65536;
    const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
    while (left_ > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left_, kPiece));
      in_.Read(piece.get(), n);
      left_ -= static_cast<std::int64_t>(n);
      copy_->Seen(piece.get(), n);
    }
    return;
  }
  const std::int64_t left = std::exchange(left_, 0);
  if (left > 0) in_.Skip(left);
}

std::size_t DescriptorSource::Read(std::uint8_t* destination, std::size_t capacity) noexcept {
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(left_, static_cast<std::int64_t>(capacity)));
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, destination + done, n - done,
                                static_cast<off_t>(offset_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed_ = true;
      return 0;
    }
    done += static_cast<std::size_t>(got);
  }
  offset_ += done;
  left_ -= static_cast<std::int64_t>(done);
  return done;
}

}  // namespace korvane
