#include "writing/progress.h"

#include <algorithm>
#include <limits>

namespace korvane {

ProgressScale::ProgressScale(std::int64_t size) : size_(size) {
  while ((size_ >> shift_) > std::numeric_limits<std::int32_t>::max()) ++shift_;
}

std::int32_t ProgressScale::ValueAt(std::int64_t read_position) const {
  return static_cast<std::int32_t>(std::min(read_position, size_) >> shift_);
}

}  // namespace korvane
