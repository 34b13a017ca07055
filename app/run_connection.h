#pragma once

#include <atomic>

namespace korvane {

// What one run and the window share about each other: whether the window still takes the
// run's operations. The window detaches the run when it is closed during the run; from then
// on every window operation the worker issues fails with WindowGone instead of reaching the
// window, so the run winds up without touching it. Held by both sides through a shared
// pointer, so it lives as long as either needs it.
class RunConnection {
 public:
  void Detach() noexcept { detached_.store(true, std::memory_order_release); }
  bool IsDetached() const noexcept { return detached_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> detached_{false};
};

}  // namespace korvane
