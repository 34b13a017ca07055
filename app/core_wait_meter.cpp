/*
 * Reads the kernel's running total of a thread's waiting time and divides its growth since the
 * last call by the wall time that passed.
 */
#include "core_wait_meter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace korvane {

CoreWaitMeter::~CoreWaitMeter() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> CoreWaitMeter::WaitedSoFar() {
  if (unavailable_) return std::nullopt;
  // /proc/thread-self names the thread that opens it, so the file stays this thread's.
  if (fd_ < 0) fd_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  char text[96];
  ssize_t got = -1;
  if (fd_ >= 0) {
    do {
      // Reading at offset 0 fetches fresh figures through the one descriptor, without reopening
      // the file.
      got = ::pread(fd_, text, sizeof text - 1, 0);
    } while (got < 0 && errno == EINTR);
  }
  std::uint64_t on_core = 0;
  std::uint64_t waited = 0;
  if (got > 0) {
    text[got] = '\0';
    if (std::sscanf(text, "%" SCNu64 " %" SCNu64, &on_core, &waited) == 2) return waited;
  }
  unavailable_ = true;
  return std::nullopt;
}

std::optional<double> CoreWaitMeter::WaitedShareSinceLast() {
  const std::optional<std::uint64_t> waited = WaitedSoFar();
  if (!waited) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  double share = 0;
  if (started_) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
    if (elapsed > 0) {
      // If the total grew by 2,000,000 ns over 10,000,000 ns, the share is 0.2. The clamp is
      // needed because the total and the clock are read at slightly different moments.
      share = std::clamp(double(*waited - waited_at_last_) / double(elapsed), 0.0, 1.0);
    }
  }
  started_ = true;
  waited_at_last_ = *waited;
  last_ = now;
  return share;
}

}  // namespace korvane
