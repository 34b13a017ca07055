#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/window_operations.h"

namespace korvane::hostile {

// One window operation as the run issued it, reads included.
struct Operation {
  enum class Kind {
    ReadProjectPath,
    ReadOutputFolder,
    SetStatus,
    ClearLog,
    SetLogStyle,  // value: 1 bold, 0 plain
    AddLogLine,
    Enable,   // value: the control
    Disable,  // value: the control
    SetProgressMinimum,
    SetProgressMaximum,
    SetProgressPosition,
    ReadProgressMaximum,
    OutputFolderBox,
    UnexpectedErrorBox,
  };
  Kind kind;
  std::string text;
  std::int64_t value = 0;
};

std::string Describe(const Operation& operation);

// A window that records every operation in order and otherwise behaves like a real one: the
// bar keeps the values set on it. Its own allocations are left out of the allocation watch.
class OperationRecorder : public WindowOperations {
 public:
  OperationRecorder(std::string project, std::string output_folder);

  const std::vector<Operation>& operations() const { return operations_; }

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

 private:
  void Record(Operation::Kind kind, std::string text = {}, std::int64_t value = 0);

  std::string project_;
  std::string output_folder_;
  std::int32_t maximum_ = 100;  // a fresh bar's maximum
  std::vector<Operation> operations_;
};

}  // namespace korvane::hostile
