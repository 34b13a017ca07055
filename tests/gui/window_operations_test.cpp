// The Qt provider of the window operations, driven from a worker thread: every operation is
// carried out on the UI thread, in the order issued; the worker waits for each read, and
// goes on after the others, with a bounded number in flight; errors come back to the
// worker; a detached run never reaches the window; the two message boxes block the worker
// until they are closed.
#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <sched.h>

#include <optional>

#include "blocking_window_operations.h"
#include "core_wait_meter.h"
#include "gui_test_support.h"
#include "run_connection.h"

using namespace korvane;
using namespace korvane::gui_test;

namespace {

// Stands between the provider and the window on the UI thread: checks that each operation
// arrives there, on the UI thread, and that each read or box arrives while the worker waits
// for it (the worker has issued exactly as many operations as have arrived), and forwards
// it.
class ArrivalCheck final : public WindowOperations {
 public:
  ArrivalCheck(WindowOperations& window, const std::atomic<int>& issued)
      : window_(window), issued_(issued) {}

  int arrived = 0;
  int off_ui_thread = 0;
  int worker_ran_ahead = 0;
  std::function<void(int)> on_arrival;  // called with the number of the arriving operation

  std::string ProjectPath() override { Arrive(true); return window_.ProjectPath(); }
  std::string OutputFolderPath() override { Arrive(true); return window_.OutputFolderPath(); }
  void SetStatus(const std::string& t) override { Arrive(); window_.SetStatus(t); }
  void ClearLog() override { Arrive(); window_.ClearLog(); }
  void SetLogStyle(LogStyle s) override { Arrive(); window_.SetLogStyle(s); }
  void AddLogLine(const std::string& t) override { Arrive(); window_.AddLogLine(t); }
  void Enable(Control c) override { Arrive(); window_.Enable(c); }
  void Disable(Control c) override { Arrive(); window_.Disable(c); }
  void SetProgressMinimum(std::int32_t v) override { Arrive(); window_.SetProgressMinimum(v); }
  void SetProgressMaximum(std::int32_t v) override { Arrive(); window_.SetProgressMaximum(v); }
  void SetProgressPosition(std::int32_t v) override { Arrive(); window_.SetProgressPosition(v); }
  std::int32_t ProgressMaximum() override { Arrive(true); return window_.ProgressMaximum(); }
  void ShowOutputFolderBox(const std::string& c, const std::string& t) override {
    Arrive(true);
    window_.ShowOutputFolderBox(c, t);
  }
  void ShowUnexpectedErrorBox(const std::string& c, const std::string& t) override {
    Arrive(true);
    window_.ShowUnexpectedErrorBox(c, t);
  }

 private:
  // `waited`: an operation the worker waits for.
  void Arrive(bool waited = false) {
    ++arrived;
    if (QThread::currentThread() != QApplication::instance()->thread()) ++off_ui_thread;
    if (waited && issued_.load() != arrived) ++worker_ran_ahead;
    if (on_arrival) on_arrival(arrived);
  }

  WindowOperations& window_;
  const std::atomic<int>& issued_;
};

// Runs `body` on a thread of its own and processes events until it has returned.
bool RunOnWorker(const std::function<void()>& body) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    body();
    done = true;
  });
  const bool ended = WaitUntil([&] { return done.load(); });
  // A worker stuck waiting for the window cannot be joined, and its frame refers to this
  // test's objects: the test program stops here.
  if (!ended) qFatal("the worker is still waiting for the window");
  worker.join();
  return ended;
}

}  // namespace

class WindowOperationsTest : public WindowTestCase {
  Q_OBJECT

 private slots:
  void orderedOnTheUiThreadAndWaitedFor_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("pauses");
    QTest::newRow("a few") << 10 << false;
    QTest::newRow("thousands back to back") << 3000 << false;
    // Pauses of up to a millisecond between lines: the UI thread sometimes still watches
    // for the next operation and sometimes has gone back to its event loop and must be woken.
    QTest::newRow("hundreds with pauses") << 400 << true;
  }

  // A worker issues lines with alternating styles, status texts, and progress maxima that
  // it reads back at once; the window ends up with all of them in order, every read saw
  // the write before it, and the worker was still waiting for each read when it arrived.
  void orderedOnTheUiThreadAndWaitedFor() {
    QFETCH(int, lines);
    QFETCH(bool, pauses);
    WindowUnderTest form;
    std::atomic<int> issued{0};
    ArrivalCheck check(*form.window, issued);
    BlockingWindowOperations window(*form.window, check, std::make_shared<RunConnection>());

    int stale_reads = 0;
    QVERIFY(RunOnWorker([&] {
      for (int i = 0; i < lines; ++i) {
        const bool heading = i % 5 == 0;
        if (heading) {
          ++issued;
          window.SetLogStyle(LogStyle::Bold);
        }
        if (pauses) std::this_thread::sleep_for(std::chrono::microseconds(i % 11 * 100));
        ++issued;
        window.AddLogLine("line " + std::to_string(i));
        if (heading) {
          ++issued;
          window.SetLogStyle(LogStyle::Plain);
        }
        ++issued;
        window.SetProgressMaximum(i + 1);
        ++issued;
        if (window.ProgressMaximum() != i + 1) ++stale_reads;
        ++issued;
        window.SetStatus("status " + std::to_string(i));
      }
      window.Flush();
    }));

    QCOMPARE(check.off_ui_thread, 0);
    QCOMPARE(check.worker_ran_ahead, 0);
    QCOMPARE(check.arrived, issued.load());
    QCOMPARE(stale_reads, 0);
    std::vector<LogLine> expected;
    for (int i = 0; i < lines; ++i) expected.push_back({QStringLiteral("line %1").arg(i), i % 5 == 0});
    const std::vector<LogLine> shown = ReadLog(*form->Logwin);
    QCOMPARE(int(shown.size()), lines);
    QVERIFY2(shown == expected, qPrintable(ToString(shown).left(2000)));
    QCOMPARE(form->PBar->maximum(), lines);
    QCOMPARE(form->Log->text(), QStringLiteral("status %1").arg(lines - 1));
  }

  // An error raised while the window carries out an operation is raised on the worker: by
  // a read itself, and for an operation the worker did not wait for, by its next read or by
  // Flush (each waits until what came before it is done); each error once, and the
  // operations after it go on as before.
  void errorsReachTheWorker() {
    WindowUnderTest form;
    std::atomic<int> issued{0};
    ArrivalCheck check(*form.window, issued);
    check.on_arrival = [](int n) {
      if (n == 2) throw std::runtime_error("log is full");
      if (n == 5) throw std::runtime_error("no bar");
      if (n == 7) throw std::runtime_error("log is full again");
    };
    BlockingWindowOperations window(*form.window, check, std::make_shared<RunConnection>());
    std::vector<std::string> caught;
    const auto catching = [&](const std::function<void()>& operation) {
      try {
        operation();
      } catch (const std::runtime_error& e) {
        caught.push_back(e.what());
      }
    };
    QVERIFY(RunOnWorker([&] {
      window.AddLogLine("first");
      window.AddLogLine("second");
      catching([&] { window.ProgressMaximum(); });
      window.AddLogLine("third");
      catching([&] { window.ProgressMaximum(); });
      window.AddLogLine("fourth");
      window.AddLogLine("fifth");
      catching([&] { window.Flush(); });
      catching([&] { window.Flush(); });
    }));
    QCOMPARE(caught, (std::vector<std::string>{"log is full", "no bar", "log is full again"}));
    QCOMPARE(ToString(ReadLog(*form->Logwin)),
             ToString({{"first", false}, {"third", false}, {"fourth", false}}));
  }

  // The worker does not wait for an operation that answers nothing, and at most kInFlight
  // of them wait to be carried out: while the UI thread is held in the first, the worker
  // issues the ones after it and then waits for room in the one after kInFlight. Once let
  // go, every line arrives, in order.
  void operationsInFlightAreBounded() {
    WindowUnderTest form;
    std::atomic<int> issued{0};
    ArrivalCheck check(*form.window, issued);
    constexpr int kLimit = int(RunConnection::kInFlight);
    bool went_on = false;
    int issued_while_held = 0;
    check.on_arrival = [&](int n) {
      if (n != 1) return;
      // Not WaitUntil: the UI thread must not handle events here.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (issued.load() <= kLimit && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      went_on = issued.load() > kLimit;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      issued_while_held = issued.load();
    };
    BlockingWindowOperations window(*form.window, check, std::make_shared<RunConnection>());
    constexpr int kLines = 3 * kLimit;
    QVERIFY(RunOnWorker([&] {
      for (int i = 0; i < kLines; ++i) {
        ++issued;
        window.AddLogLine(std::to_string(i));
      }
      window.Flush();
    }));
    QVERIFY(went_on);
    // The worker is inside the operation after kInFlight, waiting for the first to be done.
    QCOMPARE(issued_while_held, kLimit + 1);
    QCOMPARE(check.arrived, kLines);
    std::vector<LogLine> expected;
    for (int i = 0; i < kLines; ++i) expected.push_back({QString::number(i), false});
    QVERIFY(ReadLog(*form->Logwin) == expected);
  }

  // A worker that issues operations without a break does not hold the UI thread: between
  // two turns with the run's operations it goes back to its event loop and handles what
  // waits there, due timers included (the progress bar's paint beat is one), so the window
  // stays responsive during a run of many small items. Here every turn ends after one
  // operation, the UI thread is told to watch for ten seconds after each, and a timer of
  // interval zero is always due: each operation must find that the timer has ticked since
  // the one before it. (A wakeup, which comes before the timer, is sent only where the UI
  // thread does not watch, which here is never after the first; a few operations may still
  // find no tick on a loaded machine. Calls queued back to back, or a wakeup per
  // operation, let nearly every operation pass without one.)
  void uiThreadRunsItsTimersBetweenTurns() {
    WindowUnderTest form;
    std::atomic<int> issued{0};
    ArrivalCheck check(*form.window, issued);
    RunConnection::WatchTimes times;
    times.ui_watch = std::chrono::seconds(10);
    times.ui_turn = std::chrono::microseconds(0);
    times.contended_share = 2;  // never: the machine's load must not change how turns end
    BlockingWindowOperations window(*form.window, check, std::make_shared<RunConnection>(times));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    int ticks_at_last_arrival = -1;
    int arrivals_without_tick = 0;
    check.on_arrival = [&](int) {
      if (ticks == ticks_at_last_arrival) ++arrivals_without_tick;
      ticks_at_last_arrival = ticks;
    };
    constexpr int kOperations = 2000;
    QVERIFY(RunOnWorker([&] {
      for (int i = 0; i < kOperations; ++i) {
        ++issued;
        window.SetProgressPosition(i % 100);
      }
      window.Flush();
    }));
    QCOMPARE(check.arrived, kOperations);
    QVERIFY2(arrivals_without_tick <= kOperations / 100,
             qPrintable(QStringLiteral("%1 operations found no tick").arg(arrivals_without_tick)));
  }

  void handoversAsTheUiThreadStopsWatching_data() {
    QTest::addColumn<int>("uiWatchUs");
    QTest::addColumn<int>("uiTurnUs");
    QTest::addColumn<int>("workerWatchUs");
    // Fewer where every operation puts a thread to sleep and wakes it, which on a loaded
    // machine takes up to milliseconds.
    QTest::addColumn<int>("operations");
    // Whether the worker finds the machine contended at every operation, so that neither
    // side watches.
    QTest::addColumn<bool>("contended");
    // The worker pauses 0-40 us between operations.
    QTest::newRow("the UI thread's watch ends within the worker's pauses")
        << 20 << 4000 << 300 << 20000 << false;
    // Every operation finds the UI thread asleep or leaving: each is a wakeup, and each
    // turn ends after one operation and calls the UI thread back.
    QTest::newRow("tiny watches and turns on both sides") << 0 << 0 << 0 << 3000 << false;
    // The UI thread never stops watching on its own; it only leaves at the end of each
    // short turn and comes back, while the worker sleeps at once.
    QTest::newRow("huge watch, short turns, worker sleeps at once")
        << 10'000'000 << 200 << 0 << 3000 << false;
    QTest::newRow("huge watches on both sides")
        << 10'000'000 << 4000 << 10'000'000 << 20000 << false;
    // Huge watches that a contended machine overrides: every operation is a wakeup.
    QTest::newRow("contended machine, nobody watches")
        << 10'000'000 << 4000 << 10'000'000 << 3000 << true;
  }

  // Operations handed over just as the UI thread stops watching for them, comes back from
  // its event loop, or has to be woken: each is carried out once, in order, on the UI
  // thread, each read while the worker waits for it. The worker's pauses straddle the end of the UI
  // thread's watch; the watches are also made tiny and huge.
  void handoversAsTheUiThreadStopsWatching() {
    QFETCH(int, uiWatchUs);
    QFETCH(int, uiTurnUs);
    QFETCH(int, workerWatchUs);
    QFETCH(int, operations);
    QFETCH(bool, contended);
    WindowUnderTest form;
    std::atomic<int> issued{0};
    ArrivalCheck check(*form.window, issued);
    RunConnection::WatchTimes times;
    times.ui_watch = std::chrono::microseconds(uiWatchUs);
    times.ui_turn = std::chrono::microseconds(uiTurnUs);
    times.worker_watch = std::chrono::microseconds(workerWatchUs);
    if (contended) {
      times.contended_share = 0;
      times.contention_sample = std::chrono::milliseconds(0);
    }
    BlockingWindowOperations window(*form.window, check, std::make_shared<RunConnection>(times));
    int stale_reads = 0;
    QVERIFY(RunOnWorker([&] {
      std::uint32_t random = 12345;
      for (int i = 0; i < operations; ++i) {
        random = random * 1664525u + 1013904223u;
        const auto pause = std::chrono::nanoseconds((random >> 8) % 40000);
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until) {
        }
        ++issued;
        if (i % 10 == 9) {
          window.SetProgressMaximum(i / 10 + 1);
          // A read sees the write just before it.
          ++issued;
          if (window.ProgressMaximum() != i / 10 + 1) ++stale_reads;
        } else {
          window.SetProgressPosition(i % 9);
        }
      }
      window.Flush();
    }));
    QCOMPARE(check.arrived, issued.load());
    QCOMPARE(check.worker_ran_ahead, 0);
    QCOMPARE(check.off_ui_thread, 0);
    QCOMPARE(stale_reads, 0);
    QCOMPARE(form->PBar->maximum(), operations / 10);
  }

  // While operations keep coming the UI thread looks at the ring from a timer; once none
  // has come for the watch time it stops, so an idle window has no timer of the run left.
  void watchingStopsWhenOperationsStop() {
    WindowUnderTest form;
    std::atomic<int> issued{0};
    ArrivalCheck check(*form.window, issued);
    RunConnection::WatchTimes times;
    times.ui_watch = std::chrono::milliseconds(30);
    auto connection = std::make_shared<RunConnection>(times);
    BlockingWindowOperations window(*form.window, check, connection);
    bool watched_during_run = false;
    check.on_arrival = [&](int) { watched_during_run = watched_during_run || connection->UiWatching(); };
    QVERIFY(RunOnWorker([&] {
      for (int i = 0; i < 200; ++i) {
        ++issued;
        window.AddLogLine(std::to_string(i));
        if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      window.Flush();
    }));
    QVERIFY(watched_during_run);
    QVERIFY(WaitUntil([&] { return !connection->UiWatching(); }));
    QCOMPARE(check.arrived, 200);
  }

  // The worker's measure of a busy machine: a thread that shares its processor with two
  // busy threads waits for it most of the time; one that mostly sleeps hardly ever does.
  void coreWaitMeterSeesASharedProcessor() {
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    int first_cpu = 0;
    while (!CPU_ISSET(first_cpu, &all)) ++first_cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first_cpu, &one);
    std::atomic<bool> stop{false};
    const auto spin_on_one_cpu = [&] {
      sched_setaffinity(0, sizeof one, &one);
      while (!stop.load(std::memory_order_relaxed)) {
      }
    };
    std::optional<double> shared_share;
    std::optional<double> sleeping_share;
    std::thread measured([&] {
      CoreWaitMeter meter;
      if (!meter.WaitedShareSinceLast()) return;  // the kernel keeps no statistics
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sleeping_share = meter.WaitedShareSinceLast();
      sched_setaffinity(0, sizeof one, &one);
      std::thread busy1(spin_on_one_cpu);
      std::thread busy2(spin_on_one_cpu);
      meter.WaitedShareSinceLast();
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (std::chrono::steady_clock::now() < until) {
      }
      shared_share = meter.WaitedShareSinceLast();
      stop = true;
      busy1.join();
      busy2.join();
    });
    measured.join();
    if (!shared_share) QSKIP("the kernel keeps no scheduler statistics per thread");
    QVERIFY2(*sleeping_share < 0.2, qPrintable(QString::number(*sleeping_share)));
    QVERIFY2(*shared_share > 0.3, qPrintable(QString::number(*shared_share)));
  }

  void detachedRunsNeverReachTheWindow_data() {
    QTest::addColumn<int>("detachAt");  // 0: before the first operation
    QTest::newRow("detached before the run issues anything") << 0;
    QTest::newRow("detached by the window in the middle of the run") << 500;
  }

  void detachedRunsNeverReachTheWindow() {
    QFETCH(int, detachAt);
    WindowUnderTest form;
    std::atomic<int> issued{0};
    ArrivalCheck check(*form.window, issued);
    auto connection = std::make_shared<RunConnection>();
    check.on_arrival = [&](int n) {
      if (n == detachAt) connection->Detach();
    };
    if (detachAt == 0) connection->Detach();
    BlockingWindowOperations window(*form.window, check, connection);
    int refused = 0;
    QVERIFY(RunOnWorker([&] {
      for (int i = 0; i < 1000; ++i) {
        try {
          ++issued;
          window.AddLogLine(std::to_string(i));
        } catch (const WindowGone&) {
          ++refused;
        }
      }
      window.Flush();
    }));
    QCOMPARE(check.arrived, detachAt);
    // The worker learns of the detach at its next operation; it may have handed over up to
    // kInFlight lines by then, which the window refused.
    QVERIFY2(refused <= 1000 - detachAt && refused >= 1000 - detachAt - int(RunConnection::kInFlight),
             qPrintable(QString::number(refused)));
    if (detachAt == 0) QCOMPARE(refused, 1000);
    QCOMPARE(int(ReadLog(*form->Logwin).size()), detachAt);
  }

  void messageBoxes_data() {
    QTest::addColumn<bool>("outputFolderBox");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("output folder") << true << "Korvane - Błąd" << "Folder /nie/ma nie istnieje."
                                   << int(QMessageBox::Critical);
    QTest::newRow("unexpected error") << false << "Korvane"
                                      << "Wystąpił niespodziewany błąd ( brak pamięci )"
                                      << int(QMessageBox::NoIcon);
  }

  // The box shows on the UI thread with its caption, text, icon and one OK button, owned by
  // the window; the worker waits until the user has closed it.
  void messageBoxes() {
    QFETCH(bool, outputFolderBox);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, icon);
    WindowUnderTest form;
    form->show();
    BlockingWindowOperations window(*form.window, *form.window, std::make_shared<RunConnection>());
    BoxWatcher boxes;
    std::atomic<bool> returned{false};
    int returned_while_open = 0;
    boxes.keep_open_polls = 20;
    boxes.while_open = [&] {
      if (returned) ++returned_while_open;
    };
    std::thread worker([&] {
      if (outputFolderBox) {
        window.ShowOutputFolderBox(caption.toStdString(), text.toStdString());
      } else {
        window.ShowUnexpectedErrorBox(caption.toStdString(), text.toStdString());
      }
      returned = true;
    });
    QVERIFY(WaitUntil([&] { return returned.load(); }));
    worker.join();
    // While the box was open the worker was waiting for it.
    QCOMPARE(returned_while_open, 0);

    QCOMPARE(int(boxes.seen.size()), 1);
    const SeenBox& box = boxes.seen.front();
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(box.modal);
    QCOMPARE(box.parent, static_cast<QWidget*>(form.window.get()));
  }
};

QTEST_MAIN(WindowOperationsTest)
#include "window_operations_test.moc"
