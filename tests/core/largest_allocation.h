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

}  // namespace korvane::testing_support
