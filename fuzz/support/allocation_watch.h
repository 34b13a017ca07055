#pragma once

#include <cstddef>

namespace korvane::hostile {

// Watches the size of every heap allocation (malloc, new, zlib's own) made while it is
// armed, through the allocation hooks of the AddressSanitizer runtime. In a build without
// that runtime it measures nothing and says so through Available().
class AllocationWatch {
 public:
  static bool Available();
  // Starts a measurement: Largest() is the largest single allocation from now on.
  static void Arm();
  static void Disarm();
  static std::size_t Largest();
};

// Allocations made while one of these lives are not watched: the window provider's and the
// checks' own bookkeeping is not part of what a run costs.
class Unwatched {
 public:
  Unwatched();
  ~Unwatched();
  Unwatched(const Unwatched&) = delete;
  Unwatched& operator=(const Unwatched&) = delete;
};

// Arms the watch for the lifetime of the object.
class WatchedScope {
 public:
  WatchedScope() { AllocationWatch::Arm(); }
  ~WatchedScope() { AllocationWatch::Disarm(); }
  WatchedScope(const WatchedScope&) = delete;
  WatchedScope& operator=(const WatchedScope&) = delete;
};

}  // namespace korvane::hostile
