#pragma once

#include <atomic>

#include "common/walk_failure.h"

namespace korvane {

// Whether the run was asked to stop: `stop` is the flag a front end sets when the user asks
// (none given: never). It is only looked at between steps and orders nothing else, so it is
// read relaxed.
inline bool StopRequested(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Between two steps of the walk: ends it with a WalkFailure (Stopped) when it was asked to
// stop; what was written is kept.
inline void EndIfStopRequested(const std::atomic<bool>* stop) {
  if (StopRequested(stop)) throw WalkFailure::Stopped();
}

}  // namespace korvane
