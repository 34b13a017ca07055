#pragma once

#include <memory>
#include <stdexcept>

#include "run_connection.h"
#include "common/window_operations.h"

class QObject;

namespace korvane {

// What a window operation throws on the worker once the window has let go of the run: the
// window was closed while the run was going on.
class WindowGone : public std::runtime_error {
 public:
  WindowGone() : std::runtime_error("the window was closed during the run") {}
};

// The Qt provider of the window operations for the worker thread. Every call is carried
// out on the thread of `window_object` (the UI thread) by `window`, in the order issued
// (handed over through the run's RunConnection). The calling thread waits until a read or
// a message box is done, so a read sees every earlier write; the other operations it
// hands over and goes on. An error raised while the window carries an operation out is
// raised again on the worker: by the operation itself where the worker waits for it, and
// otherwise by the worker's next operation or Flush. Must not be used on the UI thread
// itself, which would wait for its own event loop.
//
// `window_object` and `window` must stay alive while the connection is attached; the
// window keeps that promise by refusing to close before its runs have ended.
class BlockingWindowOperations final : public WindowOperations {
 public:
  BlockingWindowOperations(QObject& window_object, WindowOperations& window,
                           std::shared_ptr<RunConnection> connection);

  std::string ProjectPath() override;
  std::string OutputFolderPath() override;
  void SetStatus(const std::string& text) override;
  void ClearLog() override;
  void SetLogStyle(LogStyle style) override;
  void AddLogLine(const std::string& text) override;
  void Enable(Control control) override;
  void Disable(Control control) override;
  void SetProgressMinimum(std::int32_t value) override;
  void SetProgressMaximum(std::int32_t value) override;
  void SetProgressPosition(std::int32_t value) override;
  std::int32_t ProgressMaximum() override;
  void ShowOutputFolderBox(const std::string& caption, const std::string& text) override;
  void ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) override;

  // Waits until the window has carried out (or refused) every operation handed over, and
  // raises an error that one of them raised and that has not reached the worker yet. The
  // last thing a run does with the window, before it tells the window that it has ended.
  void Flush();

 private:
  // An operation the worker waits for.
  template <typename Operation>
  auto OnWindowThread(Operation operation);
  // An operation the worker hands over and does not wait for.
  template <typename Operation>
  void HandOver(Operation operation);
  // Raises the error of an operation handed over earlier, if one failed.
  void RaiseFailure();

  QObject& window_object_;
  WindowOperations& window_;
  std::shared_ptr<RunConnection> connection_;
};

}  // namespace korvane
