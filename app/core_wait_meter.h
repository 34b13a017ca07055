#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace korvane {

// How much of its time the calling thread spent ready to run but waiting for a processor,
// from the kernel's scheduler statistics of the thread (/proc/thread-self/schedstat: time on
// a processor, time waiting on a run queue, time slices). A thread that keeps its core
// waits almost never; one that shares its core with other busy programs waits for as long
// as they run. Used by one thread only, the one it measures.
class CoreWaitMeter {
 public:
  CoreWaitMeter() = default;
  ~CoreWaitMeter();
  CoreWaitMeter(const CoreWaitMeter&) = delete;
  CoreWaitMeter& operator=(const CoreWaitMeter&) = delete;

  // The share (0 to 1) of the time since the previous call that the thread spent waiting
  // for a processor; the first call starts the measurement and gives 0. Nothing where the
  // kernel keeps no such statistics (it is then never asked again).
  std::optional<double> WaitedShareSinceLast();

 private:
  // The thread's total time waiting for a processor so far, in nanoseconds.
  std::optional<std::uint64_t> WaitedSoFar();

  int fd_ = -1;
  bool unavailable_ = false;
  bool started_ = false;
  std::uint64_t waited_at_last_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace korvane
