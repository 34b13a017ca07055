#include "blocking_window_operations.h"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvane {

BlockingWindowOperations::BlockingWindowOperations(QObject& window_object,
                                                   WindowOperations& window,
                                                   std::shared_ptr<RunConnection> connection)
    : window_object_(window_object), window_(window), connection_(std::move(connection)) {}

namespace {

// One operation of the worker as the UI thread carries it out: the operation, and where its
// result or error goes for the worker to pick up.
template <typename Operation>
class OperationCall final : public WindowCall {
 public:
  using Result = std::invoke_result_t<Operation, WindowOperations&>;

  OperationCall(Operation& operation, WindowOperations& window)
      : operation_(operation), window_(window) {}

  void CarryOut() noexcept override {
    try {
      if constexpr (std::is_void_v<Result>) {
        operation_(window_);
      } else {
        result_.emplace(operation_(window_));
      }
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  // On the worker, once the call has been carried out.
  Result Outcome() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<Result>) return std::move(*result_);
  }

 private:
  using Slot = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;

  Operation& operation_;
  WindowOperations& window_;
  Slot result_{};
  std::exception_ptr error_;
};

}  // namespace

template <typename Operation>
auto BlockingWindowOperations::OnWindowThread(Operation operation) {
  OperationCall<Operation> call(operation, window_);
  // Not carried out: the window has let go of the run, or is gone.
  if (!connection_->CarryOutOnWindowThread(window_object_, call)) throw WindowGone();
  return call.Outcome();
}

std::string BlockingWindowOperations::ProjectPath() {
  return OnWindowThread([](WindowOperations& w) { return w.ProjectPath(); });
}

std::string BlockingWindowOperations::OutputFolderPath() {
  return OnWindowThread([](WindowOperations& w) { return w.OutputFolderPath(); });
}

void BlockingWindowOperations::SetStatus(const std::string& text) {
  OnWindowThread([&](WindowOperations& w) { w.SetStatus(text); });
}

void BlockingWindowOperations::ClearLog() {
  OnWindowThread([](WindowOperations& w) { w.ClearLog(); });
}

void BlockingWindowOperations::SetLogStyle(LogStyle style) {
  OnWindowThread([=](WindowOperations& w) { w.SetLogStyle(style); });
}

void BlockingWindowOperations::AddLogLine(const std::string& text) {
  OnWindowThread([&](WindowOperations& w) { w.AddLogLine(text); });
}

void BlockingWindowOperations::Enable(Control control) {
  OnWindowThread([=](WindowOperations& w) { w.Enable(control); });
}

void BlockingWindowOperations::Disable(Control control) {
  OnWindowThread([=](WindowOperations& w) { w.Disable(control); });
}

void BlockingWindowOperations::SetProgressMinimum(std::int32_t value) {
  OnWindowThread([=](WindowOperations& w) { w.SetProgressMinimum(value); });
}

void BlockingWindowOperations::SetProgressMaximum(std::int32_t value) {
  OnWindowThread([=](WindowOperations& w) { w.SetProgressMaximum(value); });
}

void BlockingWindowOperations::SetProgressPosition(std::int32_t value) {
  OnWindowThread([=](WindowOperations& w) { w.SetProgressPosition(value); });
}

std::int32_t BlockingWindowOperations::ProgressMaximum() {
  return OnWindowThread([](WindowOperations& w) { return w.ProgressMaximum(); });
}

void BlockingWindowOperations::ShowOutputFolderBox(const std::string& caption,
                                                   const std::string& text) {
  OnWindowThread([&](WindowOperations& w) { w.ShowOutputFolderBox(caption, text); });
}

void BlockingWindowOperations::ShowUnexpectedErrorBox(const std::string& caption,
                                                      const std::string& text) {
  OnWindowThread([&](WindowOperations& w) { w.ShowUnexpectedErrorBox(caption, text); });
}

}  // namespace korvane
