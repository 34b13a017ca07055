#include "run_connection.h"

#include <QMetaObject>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace korvane {

namespace {

// Qt's event queue is built without ThreadSanitizer, so it cannot see that posting a queued
// call orders what the poster wrote before the call is delivered, nor that its reference
// count orders the call's delivery before its destruction on another thread. A wakeup says
// so itself: it releases once it has been written, and acquires as it is delivered or
// destroyed.
#if defined(__SANITIZE_THREAD__)
void PostedBy(void* what) { __tsan_release(what); }
void DeliveredTo(void* what) { __tsan_acquire(what); }
#else
void PostedBy(void*) {}
void DeliveredTo(void*) {}
#endif

using Clock = std::chrono::steady_clock;

void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How a watch ended.
enum class Watched { Ready, TimedOut, Preempted };

// A gap this long between two looks at the clock, which a watching thread takes every
// microsecond or two, means the thread was taken off its core. Watching pays only while
// both threads have a core of their own: on a machine busier than its cores, a thread that
// keeps watching uses up its share of the processor and then waits behind every other
// program each time the other side needs it, while a thread that sleeps is run again at
// once when woken.
constexpr auto kPreempted = std::chrono::microseconds(200);

// Spins until `ready` holds, `until` has passed, or the thread finds that it was
// preempted. The clock is read every few rounds only.
template <typename Ready>
Watched WatchUntil(Clock::time_point until, Ready ready) {
  Clock::time_point last = Clock::now();
  for (unsigned round = 1;; ++round) {
    if (ready()) return Watched::Ready;
    if (round % 32 == 0) {
      const Clock::time_point now = Clock::now();
      if (now >= until || now - last >= kPreempted) {
        if (ready()) return Watched::Ready;
        return now >= until ? Watched::TimedOut : Watched::Preempted;
      }
      last = now;
    }
    Relax();
  }
}

}  // namespace

// Should Qt drop the queued call undelivered, its destructor tells the connection, so that
// the worker does not wait for a call that cannot come.
class RunConnection::Wakeup {
 public:
  Wakeup(std::shared_ptr<RunConnection> connection, QObject& window_object)
      : connection_(std::move(connection)), window_object_(&window_object) {
    PostedBy(this);
  }
  Wakeup(Wakeup&& other) noexcept
      : connection_(std::move(other.connection_)),
        window_object_(other.window_object_),
        delivered_(other.delivered_) {
    PostedBy(this);
  }
  Wakeup& operator=(Wakeup&&) = delete;
  ~Wakeup();

  void operator()();

 private:
  std::shared_ptr<RunConnection> connection_;
  QObject* window_object_;
  bool delivered_ = false;
};

// Brings the UI thread back to the run's operations after a turn that ended while they were
// still coming. A zero-interval timer rather than a queued call: Qt runs a queued call that
// is posted while the event loop handles its queue in the loop's very next pass, ahead of
// due timers, so a run that resumed through queued calls would hold back every timer of the
// window (the progress bar's paint beat among them) for as long as it lasts; a zero timer
// waits until the event loop has handled what waited there, due timers included. Made a
// child of the window object, it is destroyed with it; should that happen before it fires,
// what is in the mailbox is refused, as for an undelivered wakeup.
class RunConnection::Resume final : public QObject {
 public:
  Resume(std::shared_ptr<RunConnection> connection, QObject& window_object)
      : QObject(&window_object), connection_(std::move(connection)), window_object_(&window_object) {
    startTimer(0, Qt::PreciseTimer);
  }
  ~Resume() override {
    if (connection_) connection_->Undeliverable();
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    killTimer(event->timerId());
    const std::shared_ptr<RunConnection> connection = std::move(connection_);
    connection->CarryOutWaiting(*window_object_);
    // Nothing of this object is touched after this, as Qt's own single-shot timers do.
    delete this;
  }

 private:
  std::shared_ptr<RunConnection> connection_;
  QObject* window_object_;
};

// Why no handover is ever left in the mailbox with nobody to carry it out. Each side stores
// to one flag and then loads the other's: the worker stores its handover into `mailbox_`
// and then loads `ui_watching_`; the UI thread, as it stops watching, stores false into
// `ui_watching_` and then takes what is in `mailbox_`. This is the store-buffering (Dekker)
// pattern, and it needs all four accesses to be seq_cst: with release stores and acquire
// loads (or an acq_rel exchange) the C++ memory model allows both loads to miss the other
// side's store, so the worker would not send a wakeup and the UI thread would not see the
// handover, and the worker would wait forever. With seq_cst, the four accesses take places
// in one total order S that every thread agrees on. If the worker's load of `ui_watching_`
// still reads true, it comes before the UI thread's store of false in S, and so the
// worker's store into `mailbox_` comes before the UI thread's exchange of `mailbox_` in S;
// as both are seq_cst, that exchange is later in the mailbox's modification order and
// takes the handover (or the mailbox is already empty because the UI thread took it while
// watching). If the load reads false, the worker sends a wakeup. Either way the handover
// is carried out; both may happen, and the wakeup then finds the mailbox empty. Between two
// turns of a run that keeps going (see Resume), the UI thread leaves `ui_watching_` true:
// the worker hands over without a wakeup, and the scheduled resume takes the handover.
bool RunConnection::CarryOutOnWindowThread(QObject& window_object, WindowCall& call) {
  if (IsDetached()) return false;
  const bool contended = NoteContention(Clock::now());
  Handover handover{&call, ++issued_};
  mailbox_.store(&handover, std::memory_order_seq_cst);
  if (!ui_watching_.load(std::memory_order_seq_cst)) {
    QMetaObject::invokeMethod(&window_object, Wakeup(shared_from_this(), window_object),
                              Qt::QueuedConnection);
  }
  WaitUntilDone(handover.number, contended);
  return handover.carried_out;
}

bool RunConnection::NoteContention(Clock::time_point now) {
  if (now >= next_contention_sample_) {
    next_contention_sample_ = now + watch_times_.contention_sample;
    const std::optional<double> waited = core_wait_.WaitedShareSinceLast();
    // Two samples in a row: a single one can catch the kernel writing back the run's files
    // for a moment.
    const bool over = waited && *waited >= watch_times_.contended_share;
    const bool twice = over && last_sample_over_;
    last_sample_over_ = over;
    if (twice) {
      contended_until_.store((now + watch_times_.contended_for).time_since_epoch().count(),
                             std::memory_order_relaxed);
    }
  }
  return Contended(now);
}

void RunConnection::WaitUntilDone(std::uint64_t number, bool contended) {
  const auto is_done = [&] { return done_.load(std::memory_order_acquire) >= number; };
  // The watch adapts: it halves each time the operation was not done within it (the UI
  // thread was asleep or off its core, and watching only takes the core from it) and
  // doubles again, up to worker_watch, each time it was. On a contended machine the worker
  // sleeps at once.
  if (!contended) {
    const Watched watched = WatchUntil(Clock::now() + worker_watch_now_, is_done);
    if (watched == Watched::Ready) {
      worker_watch_now_ =
          std::min(watch_times_.worker_watch, worker_watch_now_ * 2 + kMinimumWorkerWatch);
      return;
    }
    worker_watch_now_ = std::max(kMinimumWorkerWatch, worker_watch_now_ / 2);
  }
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

void RunConnection::CarryOutWaiting(QObject& window_object) {
  // A wakeup delivered by the event loop of a message box that an operation of this turn
  // shows: the turn goes on when the box is closed. Nothing can be in the mailbox before
  // then, since the worker waits for the box.
  if (ui_in_turn_) return;
  ui_in_turn_ = true;
  Clock::time_point last_arrival = Clock::now();
  const Clock::time_point turn_ends = last_arrival + watch_times_.ui_turn;
  // For a while after this thread was found preempted while watching, it watches only
  // for the operations that come right after one another, and otherwise sleeps.
  // Where the worker found the machine busier than its cores, this thread does not watch
  // at all.
  const auto watch = Contended(last_arrival) ? std::chrono::microseconds(0)
                     : last_arrival < busy_machine_until_
                         ? std::min(watch_times_.ui_watch, kWatchOnBusyMachine)
                         : watch_times_.ui_watch;
  bool still_coming = false;
  // Watching from here on: the worker hands over without waking this thread.
  ui_watching_.store(true, std::memory_order_seq_cst);
  for (;;) {
    if (Handover* handover = mailbox_.exchange(nullptr, std::memory_order_acquire)) {
      // A close may have detached the run while the operation waited.
      Finish(*handover, !IsDetached());
      last_arrival = Clock::now();
      if (last_arrival >= turn_ends) {
        still_coming = true;
        break;
      }
      continue;
    }
    // Watches until the next operation comes, or none has come for the watch time, or the
    // turn is over.
    const Clock::time_point idle_at = last_arrival + watch;
    const Watched watched = WatchUntil(std::min(idle_at, turn_ends), [&] {
      return mailbox_.load(std::memory_order_relaxed) != nullptr;
    });
    if (watched == Watched::Ready) continue;
    if (watched == Watched::Preempted) {
      busy_machine_until_ = Clock::now() + kBusyMachineBackoff;
    } else {
      still_coming = idle_at > turn_ends;
    }
    break;
  }
  if (still_coming && !IsDetached()) {
    // Operations are still coming: the UI thread stays the one that watches, and comes back
    // once its event loop has handled input, painting and due timers.
    ui_in_turn_ = false;
    new Resume(shared_from_this(), window_object);
    return;
  }
  // The store-then-load of the UI thread's side (see CarryOutOnWindowThread): a handover
  // that came in while the worker still saw this thread watching is carried out here
  // rather than left waiting for a wakeup that was never sent. The turn lasts until it is
  // done, as the operation may open a message box whose event loop delivers a wakeup.
  ui_watching_.store(false, std::memory_order_seq_cst);
  if (Handover* last = mailbox_.exchange(nullptr, std::memory_order_seq_cst)) {
    // The worker's next operation finds this thread not watching and wakes it.
    Finish(*last, !IsDetached());
  }
  ui_in_turn_ = false;
}

void RunConnection::Undeliverable() {
  ui_watching_.store(false, std::memory_order_seq_cst);
  if (Handover* handover = mailbox_.exchange(nullptr, std::memory_order_seq_cst)) {
    Finish(*handover, false);
  }
}

RunConnection::Wakeup::~Wakeup() {
  DeliveredTo(this);
  if (connection_ && !delivered_) connection_->Undeliverable();
}

void RunConnection::Wakeup::operator()() {
  DeliveredTo(this);
  delivered_ = true;
  connection_->CarryOutWaiting(*window_object_);
  // Qt destroys the call on whichever thread lets go of it last, which may be the worker.
  PostedBy(this);
}

}  // namespace korvane
