#include "run_connection.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <utility>

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until `ready` holds or `until` has passed; returns whether it holds. The clock is
// read every few rounds only.
template <typename Ready>
bool WatchUntil(Clock::time_point until, Ready ready) {
  for (unsigned round = 1;; ++round) {
    if (ready()) return true;
    if (round % 32 == 0 && Clock::now() >= until) return ready();
    Relax();
  }
}

}  // namespace

// Should Qt drop the queued call undelivered, its destructor tells the connection, so that
// the worker does not wait for a call that cannot come.
class RunConnection::Wakeup {
 public:
  explicit Wakeup(std::shared_ptr<RunConnection> connection)
      : connection_(std::move(connection)) {}
  Wakeup(Wakeup&& other) noexcept
      : connection_(std::move(other.connection_)), delivered_(other.delivered_) {}
  Wakeup& operator=(Wakeup&&) = delete;
  ~Wakeup();

  void operator()();

 private:
  std::shared_ptr<RunConnection> connection_;
  bool delivered_ = false;
};

bool RunConnection::CarryOutOnWindowThread(QObject& window_object, WindowCall& call) {
  if (IsDetached()) return false;
  Handover handover{&call, ++issued_};
  mailbox_.store(&handover, std::memory_order_seq_cst);
  // Either the UI thread still watches and takes the handover from the mailbox, or it has
  // stopped watching, and then this load sees that and a queued call wakes it. (Both may
  // happen; the queued call then finds the mailbox empty.)
  if (!ui_watching_.load(std::memory_order_seq_cst)) {
    QMetaObject::invokeMethod(&window_object, Wakeup(shared_from_this()), Qt::QueuedConnection);
  }
  WaitUntilDone(handover.number);
  return handover.carried_out;
}

void RunConnection::WaitUntilDone(std::uint64_t number) const {
  const auto is_done = [&] { return done_.load(std::memory_order_acquire) >= number; };
  if (WatchUntil(Clock::now() + watch_times_.worker_watch, is_done)) return;
  for (std::uint64_t seen = done_.load(std::memory_order_acquire); seen < number;
       seen = done_.load(std::memory_order_acquire)) {
    done_.wait(seen, std::memory_order_acquire);
  }
}

void RunConnection::Finish(Handover& handover, bool carry_out) {
  const std::uint64_t number = handover.number;
  if (carry_out) {
    handover.call->CarryOut();
    handover.carried_out = true;
  }
  // From here on the handover may be gone: only the connection is touched.
  done_.store(number, std::memory_order_release);
  done_.notify_all();
}

void RunConnection::CarryOutWaiting() {
  Handover* handover = mailbox_.exchange(nullptr, std::memory_order_acq_rel);
  // Nothing there: the UI thread took it while watching after an earlier operation.
  if (handover == nullptr) return;
  const Clock::time_point turn_ends = Clock::now() + watch_times_.ui_turn;
  // Watching already while the operation is carried out: the worker may hand over the
  // next one as soon as it learns that this one is done.
  ui_watching_.store(true, std::memory_order_seq_cst);
  for (;;) {
    // A close may have detached the run while the operation waited.
    Finish(*handover, !IsDetached());
    if (Clock::now() >= turn_ends) break;
    WatchUntil(std::min(Clock::now() + watch_times_.ui_watch, turn_ends),
               [&] { return mailbox_.load(std::memory_order_relaxed) != nullptr; });
    handover = mailbox_.exchange(nullptr, std::memory_order_acq_rel);
    if (handover == nullptr) break;
  }
  ui_watching_.store(false, std::memory_order_seq_cst);
  // A handover that came in while the worker still saw the UI thread watching is carried
  // out here rather than left waiting for a wakeup that was never sent.
  if (Handover* last = mailbox_.exchange(nullptr, std::memory_order_acq_rel)) {
    Finish(*last, !IsDetached());
  }
}

void RunConnection::Undeliverable() {
  if (Handover* handover = mailbox_.exchange(nullptr, std::memory_order_acq_rel)) {
    Finish(*handover, false);
  }
}

RunConnection::Wakeup::~Wakeup() {
  if (connection_ && !delivered_) connection_->Undeliverable();
}

void RunConnection::Wakeup::operator()() {
  delivered_ = true;
  connection_->CarryOutWaiting();
}

}  // namespace korvane
