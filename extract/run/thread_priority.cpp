#include "run/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

void RaiseThreadPriority() noexcept {
  // On Linux a nice value set for a thread id applies to that thread alone.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return;
  // -20 is the highest; without the right to it, RLIMIT_NICE may still allow some raise.
  for (int nice = -20; nice < current; ++nice) {
    if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return;
  }
}

}  // namespace korvane
