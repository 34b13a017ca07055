#include "thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace korvane {
namespace {

id_t ThisThread() noexcept {
  // On Linux a nice value set for a thread id applies to that thread alone.
  return static_cast<id_t>(::syscall(SYS_gettid));
}

std::optional<int> NiceOf(id_t thread) noexcept {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return std::nullopt;
  return nice;
}

}  // namespace

void RaiseThreadPriority() noexcept {
  const id_t thread = ThisThread();
  const std::optional<int> current = NiceOf(thread);
  if (!current) return;
  // -20 is the highest; without the right to it, RLIMIT_NICE may still allow some raise.
  for (int nice = -20; nice < *current; ++nice) {
    if (::setpriority(PRIO_PROCESS, thread, nice) == 0) return;
  }
}

RaisedThreadPriority::RaisedThreadPriority() noexcept {
  if (const std::optional<int> current = NiceOf(ThisThread())) {
    previous_ = *current;
    known_ = true;
    RaiseThreadPriority();
  }
}

RaisedThreadPriority::~RaisedThreadPriority() {
  // Lowering a thread's priority is always allowed.
  if (known_) ::setpriority(PRIO_PROCESS, ThisThread(), previous_);
}

}  // namespace korvane
