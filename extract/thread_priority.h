#pragma once

namespace korvane {

// Raises the calling thread to the highest scheduling priority the process may set (the
// lowest nice value its limits allow), silently keeping what it has when it may not.
void RaiseThreadPriority() noexcept;

// The calling thread raised as RaiseThreadPriority does for as long as this object lives,
// then set back to the nice value it had. The window's UI thread holds one during a run:
// the worker waits for every window operation it hands over, so the UI thread is on the
// run's path as much as the worker is and must not queue behind other programs while the
// worker runs raised. Made and destroyed on the same thread.
class RaisedThreadPriority {
 public:
  RaisedThreadPriority() noexcept;
  ~RaisedThreadPriority();
  RaisedThreadPriority(const RaisedThreadPriority&) = delete;
  RaisedThreadPriority& operator=(const RaisedThreadPriority&) = delete;

 private:
  int previous_ = 0;
  bool known_ = false;
};

}  // namespace korvane
