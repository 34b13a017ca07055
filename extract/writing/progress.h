#pragma once

#include <cstdint>

namespace korvane {

// The progress bar's scale for a file of `size` bytes. The bar holds 32-bit values; a file
// larger than that is shown at a coarser scale: every byte position is divided by the same
// power of two, so the bar still rises monotonically and ends full. Files up to 2 GiB are
// shown byte for byte.
class ProgressScale {
 public:
  ProgressScale() = default;
  explicit ProgressScale(std::int64_t size);

  std::int64_t size() const { return size_; }
  // The bar's maximum: the file's size at this scale.
  std::int32_t maximum() const { return ValueAt(size_); }
  // The bar's value for a read position. A skip may have carried it past the end of the
  // file; it is held at the size, so the bar never runs beyond its maximum.
  std::int32_t ValueAt(std::int64_t read_position) const;

 private:
  std::int64_t size_ = 0;
  int shift_ = 0;
};

}  // namespace korvane
