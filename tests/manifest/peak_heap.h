#pragma once

#include <cstddef>

namespace korvane::testing_support {

// The most memory from operator new held at once while an object of this class lives,
// beyond what was held when it was made. The bound test program replaces the global
// allocation functions to count it (see peak_heap.cpp). One at a time.
class PeakHeap {
 public:
  PeakHeap();
  PeakHeap(const PeakHeap&) = delete;
  PeakHeap& operator=(const PeakHeap&) = delete;

  std::size_t Bytes() const;

 private:
  std::size_t held_at_start_;
};

}  // namespace korvane::testing_support
