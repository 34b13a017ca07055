#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "blocking_window_operations.h"
#include "run_connection.h"

class QObject;

namespace korvane {

// The worker of one extraction run. It owns itself: Start creates it and its thread, and
// when the run body returns the worker tells the window that it has ended and releases
// itself. Nothing holds a reference to it, waits for it or stops it; the window can only
// detach the run through the shared RunConnection.
class Extractor {
 public:
  // Called on the UI thread once the run has ended and issues no more window operations;
  // carries an error that escaped the run body (only a failing window operation can
  // raise one, other than the window having let go of the run), or null.
  using EndHandler = std::function<void(std::exception_ptr escaped)>;

  // Starts one run on a new thread at the highest priority the process may set. Throws
  // std::system_error, with the system's reason, when the thread cannot be created; no
  // run has started then.
  static void Start(QObject& window_object, WindowOperations& window,
                    std::shared_ptr<RunConnection> connection, EndHandler on_end);

 private:
  Extractor(QObject& window_object, WindowOperations& window,
            std::shared_ptr<RunConnection> connection, EndHandler on_end);

  // The thread body.
  void Execute();

  QObject& window_object_;
  BlockingWindowOperations window_;
  EndHandler on_end_;
};

}  // namespace korvane
