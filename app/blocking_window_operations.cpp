#include "blocking_window_operations.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvane {

BlockingWindowOperations::BlockingWindowOperations(QObject& window_object,
                                                   WindowOperations& window,
                                                   std::shared_ptr<RunConnection> connection)
    : window_object_(window_object), window_(window), connection_(std::move(connection)) {}

template <typename Operation>
auto BlockingWindowOperations::OnWindowThread(Operation operation) {
  using Result = std::invoke_result_t<Operation, WindowOperations&>;
  constexpr bool kReturnsNothing = std::is_void_v<Result>;
  using Slot = std::conditional_t<kReturnsNothing, bool, std::optional<Result>>;

  if (connection_->IsDetached()) throw WindowGone();
  // The flag is tested again on the UI thread: a close may have detached the run while
  // this call waited in the queue behind it.
  bool carried_out = false;
  std::exception_ptr error;
  Slot result{};
  QMetaObject::invokeMethod(
      &window_object_,
      [&] {
        if (connection_->IsDetached()) return;
        try {
          if constexpr (kReturnsNothing) {
            operation(window_);
          } else {
            result.emplace(operation(window_));
          }
        } catch (...) {
          error = std::current_exception();
        }
        carried_out = true;
      },
      Qt::BlockingQueuedConnection);
  // Not carried out: detached, or the call could not be delivered at all.
  if (!carried_out) throw WindowGone();
  if (error) std::rethrow_exception(error);
  if constexpr (!kReturnsNothing) return std::move(*result);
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
