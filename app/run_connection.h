#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "core_wait_meter.h"

class QObject;

namespace korvane {

// One window operation that a worker hands to the UI thread.
class WindowCall {
 public:
  virtual ~WindowCall() = default;
  // Carries the operation out, on the UI thread. Does not throw: an error is kept for the
  // worker.
  virtual void CarryOut() noexcept = 0;
  // The error that CarryOut kept, or null.
  virtual std::exception_ptr Failure() const noexcept = 0;
};

// What one run and the window share: the way the run's window operations reach the UI
// thread, and whether the window still takes them. Held by both sides through a shared
// pointer, so it lives as long as either needs it.
//
// The worker hands operations over in order and the UI thread carries them out in that
// order. An operation that answers (a read) or shows a message box is waited for: the
// worker goes on once the UI thread has carried it out, and so a read sees every earlier
// write. Every other operation (a log line, a status text, the bar's settings) is handed
// over and the worker goes on at once; at most kInFlight of them wait to be carried out,
// beyond that the worker waits for room. An error raised while the UI thread carries out
// such an operation reaches the worker at its next handover (or at WaitForAll), and a
// detached run stops taking operations from the moment it is detached; the worker learns
// it at its next handover.
//
// A run issues a few operations per item it writes, hundreds of thousands in all on a
// project of many small items, and putting a thread to sleep and waking it costs far more
// than the operations themselves (tens to hundreds of microseconds on a loaded virtual
// machine). So the handover avoids wakeups while operations keep coming: operations go
// into a ring of kInFlight places; the UI thread is woken by a queued call when it is not
// watching the ring already, or for an operation the worker waits for; once woken, the UI
// thread carries out what is there and then comes back from its event loop every
// millisecond or so (a timer) for as long as operations keep coming, and stops watching
// only when none has come for a while, so an idle window costs nothing. Between its looks
// it sleeps in its event loop, free for input, painting and the window's timers; a look
// that finds much to do goes back to the event loop after a few milliseconds and comes
// straight back once the loop has had its turn. The worker, when it waits, watches for the
// end of the operation for a short while before it goes to sleep, unless it finds that it
// waits for a processor much of its time. While a message box of the run is open the UI
// thread is in the box's own event loop, and the worker sleeps until the box is closed.
//
// The window detaches the run when it is closed during the run: from then on no operation
// of the run reaches the window; the worker learns that its operations are not carried out
// and winds the run up.
class RunConnection : public std::enable_shared_from_this<RunConnection> {
 public:
  // How each side watches for the other.
  struct WatchTimes {
    // How long the UI thread goes on watching the ring after the last operation that
    // came: the next item's operations come after its file is written, well within this
    // on all but huge items.
    std::chrono::microseconds ui_watch{20000};
    // While it watches, the UI thread looks at the ring this often, from its event loop
    // (a timer), and sleeps in between: operations that are not waited for need no
    // wakeup, and the log and the bar are painted once per screen refresh anyway.
    std::chrono::microseconds ui_poll{1000};
    // How long the UI thread may stay with the run's operations before it goes back to its
    // event loop, so that input and painting are never held up for longer.
    std::chrono::microseconds ui_turn{4000};
    // How long the worker watches for the end of its operation before it sleeps: longer
    // than the UI thread takes to wake up and carry an operation out, so that the worker
    // sleeps only while the UI thread is busy with something else (a message box, a drag).
    std::chrono::microseconds worker_watch{300};
    // Watching pays only while each thread has a core to itself. Every contention_sample
    // the worker looks at how much of its time it spent ready to run but waiting for a
    // processor; from contended_share on in two samples in a row, the machine has more to
    // run than it has cores, and for contended_for the worker does not watch for the
    // operations it waits for but sleeps at once, which costs far less there than a
    // watching thread that waits for a core behind the other programs.
    double contended_share = 0.2;
    std::chrono::milliseconds contention_sample{50};
    std::chrono::milliseconds contended_for{500};
  };

  RunConnection() = default;
  explicit RunConnection(WatchTimes times) : watch_times_(times) {}

  // How many operations that are not waited for may wait to be carried out.
  static constexpr std::uint64_t kInFlight = 1024;

  RunConnection(const RunConnection&) = delete;
  RunConnection& operator=(const RunConnection&) = delete;
  ~RunConnection();

  void Detach() noexcept { detached_.store(true, std::memory_order_release); }
  bool IsDetached() const noexcept { return detached_.load(std::memory_order_acquire); }
  // Whether the UI thread watches the ring at present (looks at it from a timer).
  bool UiWatching() const noexcept { return ui_watching_.load(std::memory_order_relaxed); }

  // The worker's side. None of these may be called on the UI thread itself, and
  // `window_object` must outlive the wait.
  //
  // Hands `call` to the thread of `window_object` and waits until it has been carried out
  // there. Returns false, without carrying it out, when the run is detached or the call
  // cannot be delivered (`window_object` is gone).
  bool CarryOutOnWindowThread(QObject& window_object, WindowCall& call);
  // Hands `call` over and goes on without waiting for it (only for room among the
  // operations in flight); the connection deletes it once it has been carried out or
  // refused. Returns false, and deletes it at once, when the run is detached.
  bool HandOverToWindowThread(QObject& window_object, std::unique_ptr<WindowCall> call);
  // Waits until every operation handed over has been carried out or refused.
  void WaitForAll();
  // The first error raised by an operation that was not waited for and that has not been
  // taken yet, or null; taking it clears it.
  std::exception_ptr TakeFailure();

 private:
  // One handed-over operation.
  struct Handover {
    WindowCall* call = nullptr;
    bool owned = false;  // deleted by the connection once done: not waited for
    bool carried_out = false;
  };

  // Puts `call` into the ring and wakes the UI thread unless it watches; returns its
  // number in the order of issue (from 1).
  std::uint64_t Publish(QObject& window_object, WindowCall* call, bool owned);
  Handover& Place(std::uint64_t number) noexcept { return ring_[(number - 1) % kInFlight]; }
  // Refuses every operation published up to now.
  void RefusePublished();
  // On the UI thread: carries out (or, once the run is detached, refuses) the next
  // operation when one has been published; says whether there was one.
  bool FinishNext();

  // On the UI thread: carries out what is in the ring, for one turn. Should more be
  // waiting at the end of the turn, a zero timer of `window_object` brings the UI thread
  // back after its event loop has handled what waits there, due timers included; while
  // operations keep coming, a timer of ui_poll brings it back to look again.
  void CarryOutWaiting(QObject& window_object);
  // Carries out or refuses the handover numbered `number` and tells the worker it is done.
  // The place in the ring belongs to the worker again once this has told it.
  void Finish(std::uint64_t number, bool carry_out);
  // On the worker: waits until the handover numbered `number` is done, watching for it
  // first unless the machine is `contended`.
  void WaitUntilDone(std::uint64_t number, bool contended);
  // On the worker, before each handover: samples how long the worker waited for a
  // processor, when the time for a sample has come, and says whether the machine counts as
  // contended at `now`.
  bool NoteContention(std::chrono::steady_clock::time_point now);
  // Whether the worker found the machine busier than its cores not long before `now`.
  bool Contended(std::chrono::steady_clock::time_point now) const noexcept {
    return now.time_since_epoch().count() < contended_until_.load(std::memory_order_relaxed);
  }
  // On the UI thread: a turn after the event loop's own, through a Resume, in `after`
  // (or sooner, when one is scheduled already).
  void ScheduleResume(QObject& window_object, std::chrono::microseconds after);
  // A queued call or zero timer to CarryOutWaiting that Qt dropped undelivered: the window
  // object is gone, so the run is detached and what is in the ring is refused.
  void Undeliverable();

  // The queued call that wakes the UI thread.
  class Wakeup;
  // The timer that brings the UI thread back between two turns of a run.
  class Resume;

  const WatchTimes watch_times_{};
  std::atomic<bool> detached_{false};
  // The ring of operations handed over: the one numbered n is at Place(n) from the moment
  // `published_` reaches n until `done_` does. Written by the worker, read by the UI thread.
  std::array<Handover, kInFlight> ring_{};
  std::atomic<std::uint64_t> published_{0};
  // Whether the UI thread watches the ring at present (a turn or a Resume is to come), so
  // that no queued call is needed to wake it.
  std::atomic<bool> ui_watching_{false};
  // Whether a wakeup has been posted and not yet delivered.
  std::atomic<bool> wakeup_posted_{false};
  // How many operations have been carried out or refused, in order.
  std::atomic<std::uint64_t> done_{0};
  std::uint64_t issued_ = 0;  // the worker's alone
  // The first error of an operation not waited for, until the worker takes it.
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
  std::atomic<bool> has_failure_{false};
  // How long the worker watches for its next operation to be done (the worker's alone).
  std::chrono::microseconds worker_watch_now_ = watch_times_.worker_watch;
  static constexpr std::chrono::microseconds kMinimumWorkerWatch{2};
  // How long the worker waited for a processor, and when it looks next (the worker's alone).
  CoreWaitMeter core_wait_;
  std::chrono::steady_clock::time_point next_contention_sample_{};
  bool last_sample_over_ = false;
  // Until when (in ticks of the steady clock) the worker does not watch. Only a hint for
  // how to wait, so relaxed.
  std::atomic<std::chrono::steady_clock::rep> contended_until_{0};
  // Whether the UI thread is inside CarryOutWaiting (a message box runs an event loop
  // inside an operation, which may deliver another wakeup). The UI thread's alone.
  bool ui_in_turn_ = false;
  // The Resume scheduled and not fired yet, or null. The UI thread's alone.
  Resume* pending_resume_ = nullptr;
  // When the UI thread last carried out an operation or was woken. The UI thread's alone.
  std::chrono::steady_clock::time_point last_arrival_{};
};

}  // namespace korvane
