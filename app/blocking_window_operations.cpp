#include "blocking_window_operations.h"

#include <exception>
#include <memory>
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
// result or error goes for the worker (or the connection) to pick up. It holds the
// operation itself, so that an operation the worker does not wait for carries copies of
// what it needs.
template <typename Operation>
class OperationCall final : public WindowCall {
 public:
  using Result = std::invoke_result_t<Operation&, WindowOperations&>;

  OperationCall(Operation operation, WindowOperations& window)
      : operation_(std::move(operation)), window_(window) {}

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

  std::exception_ptr Failure() const noexcept override { return error_; }

  // On the worker, once the call has been carried out.
  Result Outcome() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<Result>) return std::move(*result_);
  }

 private:
  using Slot = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;

  Operation operation_;
  WindowOperations& window_;
  Slot result_{};
  std::exception_ptr error_;
};

}  // namespace

void BlockingWindowOperations::RaiseFailure() {
  if (std::exception_ptr failure = connection_->TakeFailure()) std::rethrow_exception(failure);
}

template <typename Operation>
auto BlockingWindowOperations::OnWindowThread(Operation operation) {
  OperationCall<Operation> call(std::move(operation), window_);
  // Not carried out: the window has let go of the run, or is gone.
  if (!connection_->CarryOutOnWindowThread(window_object_, call)) throw WindowGone();
  // An operation handed over before this one failed (all of them are done by now).
  RaiseFailure();
  return call.Outcome();
}

template <typename Operation>
void BlockingWindowOperations::HandOver(Operation operation) {
  RaiseFailure();
  if (!connection_->HandOverToWindowThread(
          window_object_, std::make_unique<OperationCall<Operation>>(std::move(operation), window_))) {
    throw WindowGone();
  }
}

void BlockingWindowOperations::Flush() {
  connection_->WaitForAll();
  RaiseFailure();
}

std::string BlockingWindowOperations::ProjectPath() {
  return OnWindowThread([](WindowOperations& w) { return w.ProjectPath(); });
}

std::string BlockingWindowOperations::OutputFolderPath() {
  return OnWindowThread([](WindowOperations& w) { return w.OutputFolderPath(); });
}

void BlockingWindowOperations::SetStatus(const std::string& text) {
  HandOver([text](WindowOperations& w) { w.SetStatus(text); });
}

void BlockingWindowOperations::ClearLog() {
  HandOver([](WindowOperations& w) { w.ClearLog(); });
}

void BlockingWindowOperations::SetLogStyle(LogStyle style) {
  HandOver([=](WindowOperations& w) { w.SetLogStyle(style); });
}

void BlockingWindowOperations::AddLogLine(const std::string& text) {
  HandOver([text](WindowOperations& w) { w.AddLogLine(text); });
}

void BlockingWindowOperations::Enable(Control control) {
  HandOver([=](WindowOperations& w) { w.Enable(control); });
}

void BlockingWindowOperations::Disable(Control control) {
  HandOver([=](WindowOperations& w) { w.Disable(control); });
}

void BlockingWindowOperations::SetProgressMinimum(std::int32_t value) {
  HandOver([=](WindowOperations& w) { w.SetProgressMinimum(value); });
}

void BlockingWindowOperations::SetProgressMaximum(std::int32_t value) {
  HandOver([=](WindowOperations& w) { w.SetProgressMaximum(value); });
}

void BlockingWindowOperations::SetProgressPosition(std::int32_t value) {
  HandOver([=](WindowOperations& w) { w.SetProgressPosition(value); });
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
