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
// microsecond or two, means the thread was taken off its core, and the worker stops
// watching for its operation and sleeps. Watching pays only while the worker and the UI
// thread each have a core: on a machine busier than its cores, a thread that keeps
// watching uses up its share of the processor and then waits behind every other program
// each time the other side needs it, while a thread that sleeps is run again at once when
// woken.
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

// Brings the UI thread back to the run's operations after a turn: at once (a zero timer)
// when the turn ended with operations still waiting, or after a poll interval while they
// keep coming. A timer rather than a queued call: Qt runs a queued call that is posted
// while the event loop handles its queue in the loop's very next pass, ahead of due timers,
// so a run that resumed through queued calls would hold back every timer of the window
// (the progress bar's paint beat among them) for as long as it lasts; a zero timer waits
// until the event loop has handled what waited there, due timers included. Made a child of
// the window object, it is destroyed with it; should that happen before it fires, what is
// in the ring is refused, as for an undelivered wakeup.
class RunConnection::Resume final : public QObject {
 public:
  Resume(std::shared_ptr<RunConnection> connection, QObject& window_object,
         std::chrono::microseconds after)
      : QObject(&window_object), connection_(std::move(connection)), window_object_(&window_object) {
    Start(after);
  }
  ~Resume() override {
    if (connection_) {
      connection_->pending_resume_ = nullptr;
      connection_->Undeliverable();
    }
  }

  // Fires in `after` from now, unless it would fire sooner already.
  void Sooner(std::chrono::microseconds after) {
    if (after >= after_) return;
    killTimer(timer_);
    Start(after);
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    killTimer(event->timerId());
    const std::shared_ptr<RunConnection> connection = std::move(connection_);
    connection->pending_resume_ = nullptr;
    connection->CarryOutWaiting(*window_object_);
    // Nothing of this object is touched after this, as Qt's own single-shot timers do.
    delete this;
  }

 private:
  void Start(std::chrono::microseconds after) {
    after_ = after;
    // Qt's timers count whole milliseconds; a poll of less than one is a zero timer.
    timer_ = startTimer(std::chrono::duration_cast<std::chrono::milliseconds>(after), Qt::PreciseTimer);
  }

  std::shared_ptr<RunConnection> connection_;
  QObject* window_object_;
  std::chrono::microseconds after_{};
  int timer_ = 0;
};

// Why no handover is ever left in the ring with nobody to carry it out. Each side stores
// to one flag and then loads the other's: the worker stores the number of its handover into
// `published_` and then loads `ui_watching_`; the UI thread, as it stops watching, stores
// false into `ui_watching_` and then loads `published_`. This is the store-buffering
// (Dekker) pattern, and it needs all four accesses to be seq_cst: with release stores and
// acquire loads the C++ memory model allows both loads to miss the other side's store, so
// the worker would not send a wakeup and the UI thread would not see the handover, which
// would then wait forever. With seq_cst, the four accesses take places in one total order S
// that every thread agrees on. If the worker's load of `ui_watching_` still reads true, it
// comes before the UI thread's store of false in S, and so the worker's store into
// `published_` comes before the UI thread's load of `published_`, which therefore sees the
// handover (or the UI thread carried it out already while watching). If the load reads
// false, the worker sends a wakeup unless one is on its way already. Either way the
// handover is carried out; both may happen, and the wakeup then finds nothing new. A wakeup
// on its way is one whose delivery has not yet cleared `wakeup_posted_`: if the worker's
// exchange finds the flag set, the clear comes after that exchange in S, so the UI
// thread's seq_cst load of `published_` after the clear sees the handover. Between two
// turns of a run that keeps going (see Resume), the UI thread leaves `ui_watching_` true:
// the worker hands over without a wakeup, and the scheduled resume takes the handover.
std::uint64_t RunConnection::Publish(QObject& window_object, WindowCall* call, bool owned) {
  const bool contended = NoteContention(Clock::now());
  // Room in the ring: the place of the operation kInFlight before this one must be free.
  if (issued_ >= kInFlight) WaitUntilDone(issued_ + 1 - kInFlight, contended);
  const std::uint64_t number = ++issued_;
  Place(number) = Handover{call, owned, false};
  published_.store(number, std::memory_order_seq_cst);
  // An operation the worker waits for wakes the UI thread even while it watches, which
  // it does from a poll timer. One wakeup on its way is enough: it carries out what is
  // published by the time it comes. (Queued calls run back to back, ahead of timers, so a
  // wakeup per operation would hold the event loop for as many operations as the ring
  // holds.)
  if ((!owned || !ui_watching_.load(std::memory_order_seq_cst)) &&
      !wakeup_posted_.exchange(true, std::memory_order_seq_cst)) {
    QMetaObject::invokeMethod(&window_object, Wakeup(shared_from_this(), window_object),
                              Qt::QueuedConnection);
  }
  return number;
}

bool RunConnection::CarryOutOnWindowThread(QObject& window_object, WindowCall& call) {
  if (IsDetached()) return false;
  const std::uint64_t number = Publish(window_object, &call, false);
  WaitUntilDone(number, Contended(Clock::now()));
  return Place(number).carried_out;
}

bool RunConnection::HandOverToWindowThread(QObject& window_object, std::unique_ptr<WindowCall> call) {
  if (IsDetached()) return false;
  Publish(window_object, call.release(), true);
  return true;
}

void RunConnection::WaitForAll() {
  if (issued_ > 0) WaitUntilDone(issued_, Contended(Clock::now()));
}

std::exception_ptr RunConnection::TakeFailure() {
  if (!has_failure_.load(std::memory_order_acquire)) return nullptr;
  const std::lock_guard lock(failure_mutex_);
  has_failure_.store(false, std::memory_order_relaxed);
  return std::exchange(failure_, nullptr);
}

RunConnection::~RunConnection() {
  // Only when neither side is left: operations handed over that nobody carried out.
  const std::uint64_t published = published_.load(std::memory_order_acquire);
  for (std::uint64_t n = done_.load(std::memory_order_acquire) + 1; n <= published; ++n) {
    if (Place(n).owned) delete Place(n).call;
  }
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

void RunConnection::Finish(std::uint64_t number, bool carry_out) {
  Handover& handover = Place(number);
  if (carry_out) {
    handover.call->CarryOut();
    handover.carried_out = true;
  }
  if (handover.owned) {
    if (carry_out) {
      if (std::exception_ptr failure = handover.call->Failure()) {
        const std::lock_guard lock(failure_mutex_);
        if (!failure_) failure_ = std::move(failure);
        has_failure_.store(true, std::memory_order_release);
      }
    }
    delete handover.call;
  }
  // From here on the place may be reused: only the connection is touched.
  done_.store(number, std::memory_order_release);
  done_.notify_all();
}

void RunConnection::RefusePublished() {
  const std::uint64_t published = published_.load(std::memory_order_seq_cst);
  for (std::uint64_t n = done_.load(std::memory_order_relaxed) + 1; n <= published; ++n) Finish(n, false);
}

bool RunConnection::FinishNext() {
  const std::uint64_t next = done_.load(std::memory_order_relaxed) + 1;
  // seq_cst: the first look after a wakeup cleared `wakeup_posted_` must see every
  // handover whose worker found that flag still set (see Publish).
  if (published_.load(std::memory_order_seq_cst) < next) return false;
  Finish(next, !IsDetached());
  return true;
}

void RunConnection::CarryOutWaiting(QObject& window_object) {
  // A wakeup delivered by the event loop of a message box that an operation of this turn
  // shows: the turn goes on when the box is closed. Nothing can be in the ring before
  // then, since the worker waits for the box.
  if (ui_in_turn_) return;
  ui_in_turn_ = true;
  const Clock::time_point started = Clock::now();
  const Clock::time_point turn_ends = started + watch_times_.ui_turn;
  // Woken (rather than come back to look): the watch starts over.
  if (!ui_watching_.load(std::memory_order_relaxed)) last_arrival_ = started;
  // Watching from here on: the worker hands over without waking this thread.
  ui_watching_.store(true, std::memory_order_seq_cst);
  bool more = false;
  while (FinishNext()) {
    last_arrival_ = Clock::now();
    if (last_arrival_ >= turn_ends) {
      more = true;
      break;
    }
  }
  ui_in_turn_ = false;
  if (more) {
    // Operations are still waiting: the UI thread comes back once its event loop has
    // handled input, painting and due timers.
    ScheduleResume(window_object, std::chrono::microseconds(0));
    return;
  }
  if (!IsDetached() && Clock::now() - last_arrival_ < watch_times_.ui_watch) {
    // Operations came a moment ago: the UI thread looks again after a poll interval.
    ScheduleResume(window_object, watch_times_.ui_poll);
    return;
  }
  // None came for a while. The store-then-load of the UI thread's side (see Publish):
  // handovers that came in while the worker still saw this thread watching are carried
  // out in a turn of their own, once the event loop has had its turn, rather than left
  // waiting for a wakeup that was never sent.
  ui_watching_.store(false, std::memory_order_seq_cst);
  if (published_.load(std::memory_order_seq_cst) > done_.load(std::memory_order_relaxed)) {
    ScheduleResume(window_object, std::chrono::microseconds(0));
  }
}

void RunConnection::ScheduleResume(QObject& window_object, std::chrono::microseconds after) {
  if (pending_resume_ != nullptr) {
    pending_resume_->Sooner(after);
    return;
  }
  pending_resume_ = new Resume(shared_from_this(), window_object, after);
}

void RunConnection::Undeliverable() {
  Detach();
  ui_watching_.store(false, std::memory_order_seq_cst);
  RefusePublished();
}

RunConnection::Wakeup::~Wakeup() {
  DeliveredTo(this);
  if (connection_ && !delivered_) connection_->Undeliverable();
}

void RunConnection::Wakeup::operator()() {
  DeliveredTo(this);
  delivered_ = true;
  // From here on a handover sends a wakeup of its own unless the UI thread watches.
  connection_->wakeup_posted_.store(false, std::memory_order_seq_cst);
  connection_->CarryOutWaiting(*window_object_);
  // Qt destroys the call on whichever thread lets go of it last, which may be the worker.
  PostedBy(this);
}

}  // namespace korvane
