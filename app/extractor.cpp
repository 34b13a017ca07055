#include "extractor.h"

#include <QMetaObject>
#include <QObject>

#include <thread>
#include <utility>

#include "accepted_versions.h"
#include "run/extraction_run.h"
#include "queued_call.h"
#include "run/thread_priority.h"

namespace korvane {

Extractor::Extractor(QObject& window_object, WindowOperations& window,
                     std::shared_ptr<RunConnection> connection, EndHandler on_end)
    : window_object_(window_object),
      window_(window_object, window, std::move(connection)),
      on_end_(std::move(on_end)) {}

void Extractor::Start(QObject& window_object, WindowOperations& window,
                      std::shared_ptr<RunConnection> connection, EndHandler on_end) {
  std::unique_ptr<Extractor> extractor(
      new Extractor(window_object, window, std::move(connection), std::move(on_end)));
  Extractor* const worker = extractor.get();
  std::thread([worker] { worker->Execute(); }).detach();
  // The thread owns the worker from here on.
  extractor.release();
}

void Extractor::Execute() {
  const std::unique_ptr<Extractor> release_on_end(this);
  RaiseThreadPriority();

  std::exception_ptr escaped;
  try {
    RunOptions options;
    options.accepted = WindowAcceptedVersions();
    options.everything = WindowEverything();
    korvane::Execute(window_, options);
  } catch (const WindowGone&) {
    // The window was closed during the run: the run stops here and shows nothing.
  } catch (...) {
    escaped = std::current_exception();
  }
  // Every operation handed over reaches the window (or is refused) before the end does;
  // one that failed without the run learning it ends the run as escaping.
  try {
    window_.Flush();
  } catch (...) {
    if (!escaped) escaped = std::current_exception();
  }
  // The last thing the worker does with the window: a queued call that it does not wait
  // for. The window stays alive until this call has reached it.
  QMetaObject::invokeMethod(
      &window_object_,
      QueuedCall([on_end = std::move(on_end_), escaped] { on_end(escaped); }),
      Qt::QueuedConnection);
}

}  // namespace korvane
