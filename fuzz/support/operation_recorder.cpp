#include <utility>

#include "operation_recorder.h"

#include "allocation_watch.h"

namespace korvane::hostile {

std::string Describe(const Operation& op) {
  using K = Operation::Kind;
  switch (op.kind) {
    case K::ReadProjectPath: return "read EFPath";
    case K::ReadOutputFolder: return "read EDPath";
    case K::SetStatus: return "status \"" + op.text + "\"";
    case K::ClearLog: return "log.clear";
    case K::SetLogStyle: return op.value ? "log.style bold" : "log.style plain";
    case K::AddLogLine: return "log.add \"" + op.text + "\"";
    case K::Enable: return std::string("enable ") + ControlName(static_cast<Control>(op.value));
    case K::Disable: return std::string("disable ") + ControlName(static_cast<Control>(op.value));
    case K::SetProgressMinimum: return "pbar.min " + std::to_string(op.value);
    case K::SetProgressMaximum: return "pbar.max " + std::to_string(op.value);
    case K::SetProgressPosition: return "pbar.pos " + std::to_string(op.value);
    case K::ReadProgressMaximum: return "read PBar max";
    case K::OutputFolderBox: return "box output-folder \"" + op.text + "\"";
    case K::UnexpectedErrorBox: return "box unexpected-error \"" + op.text + "\"";
  }
  return "?";
}

OperationRecorder::OperationRecorder(std::string project, std::string output_folder)
    : project_(std::move(project)), output_folder_(std::move(output_folder)) {}

void OperationRecorder::Record(Operation::Kind kind, std::string text, std::int64_t value) {
  operations_.push_back({kind, std::move(text), value});
}

// Each operation leaves the allocation watch for its own bookkeeping; the strings it hands
// back are the window's, not the run's.
std::string OperationRecorder::ProjectPath() {
  const Unwatched window;
  Record(Operation::Kind::ReadProjectPath);
  return project_;
}

std::string OperationRecorder::OutputFolderPath() {
  const Unwatched window;
  Record(Operation::Kind::ReadOutputFolder);
  return output_folder_;
}

void OperationRecorder::SetStatus(const std::string& text) {
  const Unwatched window;
  Record(Operation::Kind::SetStatus, text);
}

void OperationRecorder::ClearLog() {
  const Unwatched window;
  Record(Operation::Kind::ClearLog);
}

void OperationRecorder::SetLogStyle(LogStyle style) {
  const Unwatched window;
  Record(Operation::Kind::SetLogStyle, {}, style == LogStyle::Bold ? 1 : 0);
}

void OperationRecorder::AddLogLine(const std::string& text) {
  const Unwatched window;
  Record(Operation::Kind::AddLogLine, text);
}

void OperationRecorder::Enable(Control control) {
  const Unwatched window;
  Record(Operation::Kind::Enable, {}, static_cast<std::int64_t>(control));
}

void OperationRecorder::Disable(Control control) {
  const Unwatched window;
  Record(Operation::Kind::Disable, {}, static_cast<std::int64_t>(control));
}

void OperationRecorder::SetProgressMinimum(std::int32_t value) {
  const Unwatched window;
  Record(Operation::Kind::SetProgressMinimum, {}, value);
}

void OperationRecorder::SetProgressMaximum(std::int32_t value) {
  const Unwatched window;
  maximum_ = value;
  Record(Operation::Kind::SetProgressMaximum, {}, value);
}

void OperationRecorder::SetProgressPosition(std::int32_t value) {
  const Unwatched window;
  Record(Operation::Kind::SetProgressPosition, {}, value);
}

std::int32_t OperationRecorder::ProgressMaximum() {
  const Unwatched window;
  Record(Operation::Kind::ReadProgressMaximum, {}, maximum_);
  return maximum_;
}

void OperationRecorder::ShowOutputFolderBox(const std::string& caption, const std::string& text) {
  const Unwatched window;
  Record(Operation::Kind::OutputFolderBox, caption + "|" + text);
}

void OperationRecorder::ShowUnexpectedErrorBox(const std::string& caption,
                                               const std::string& text) {
  const Unwatched window;
  Record(Operation::Kind::UnexpectedErrorBox, caption + "|" + text);
}

}  // namespace korvane::hostile
