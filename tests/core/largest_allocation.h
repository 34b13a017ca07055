#pragma once

#include <cstddef>

namespace korvane::testing_support {

// The largest single request to operator new or new[] made while an object of this class
// lives. The core test program replaces the global allocation functions to see them (see
// largest_allocation.cpp), so a test can tell that a hostile length was refused before any
// memory was asked for, rather than only that the read failed afterwards. One at a time.
class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;

  std::size_t Bytes() const;
};

// While an object of this class lives, every request to operator new or new[] of at least
// `bytes` fails as it does when no memory is left, so a test can run the walk out of memory
// at the one large allocation it chooses. One at a time.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t bytes);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace korvane::testing_support
