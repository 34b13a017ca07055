#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace korvane {

// A function that a worker hands to the UI thread through Qt's event queue
// (QMetaObject::invokeMethod with Qt::QueuedConnection). Qt's queue is built without
// ThreadSanitizer, so the sanitizer cannot see that posting the call orders what the worker
// wrote into it before the UI thread runs it, nor that the call's reference count orders
// its running before its destruction on whichever thread lets go of it last. The call says
// so itself: it releases once it has been written or run, and acquires before it is run or
// destroyed. Without ThreadSanitizer this is the function alone.
template <typename Function>
class QueuedCall {
 public:
  explicit QueuedCall(Function function) : function_(std::move(function)) { Release(); }
  QueuedCall(QueuedCall&& other) noexcept : function_(std::move(other.function_)) { Release(); }
  QueuedCall& operator=(QueuedCall&&) = delete;
  ~QueuedCall() { Acquire(); }

  void operator()() {
    Acquire();
    function_();
    Release();
  }

 private:
#if defined(__SANITIZE_THREAD__)
  void Release() { __tsan_release(this); }
  void Acquire() { __tsan_acquire(this); }
#else
  void Release() {}
  void Acquire() {}
#endif

  Function function_;
};

}  // namespace korvane
