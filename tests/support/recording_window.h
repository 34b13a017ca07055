#pragma once

// A window-operations provider that records every operation as one line of text, in the
// order issued, for tests to compare with what the run should do.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/window_operations.h"

namespace korvane::fixture {

class RecordingWindow : public WindowOperations {
 public:
  RecordingWindow(std::string project, std::string output_folder)
      : project_(std::move(project)), output_folder_(std::move(output_folder)) {}

  // Every operation that changes the window, e.g. "status Wyciągnięto 8 plik(ów.)",
  // "log.add  Jest.", "log.style bold", "pbar.pos 504", "enable BOpen",
  // "box output-folder Korvane - Błąd|Folder x nie istnieje.". Reads are not recorded.
  std::vector<std::string> operations;

  // Called after each recorded operation with its line: lets a test act at a chosen
  // moment of a run (remove a folder, truncate the file, throw).
  std::function<void(const std::string&)> after_operation;

  // Filters of the record.
  std::vector<std::string> LogLines() const;        // texts of log.add, headings included
  std::vector<std::string> StyledLog() const;       // "bold:TEXT" / "plain:TEXT"
  std::vector<std::int32_t> ProgressPositions() const;
  std::string LastStatus() const;

  std::int32_t minimum = 0, maximum = 100, position = 0;
  bool bold = false;

  std::string ProjectPath() override { return project_; }
  std::string OutputFolderPath() override { return output_folder_; }
  std::int32_t ProgressMaximum() override { return maximum; }

  void SetStatus(const std::string& text) override { Record("status " + text); }
  void ClearLog() override { Record("log.clear"); }
  void SetLogStyle(LogStyle style) override {
    bold = style == LogStyle::Bold;
    Record(bold ? "log.style bold" : "log.style plain");
  }
  void AddLogLine(const std::string& text) override { Record("log.add " + text); }
  void Enable(Control control) override { Record(std::string("enable ") + ControlName(control)); }
  void Disable(Control control) override { Record(std::string("disable ") + ControlName(control)); }
  void SetProgressMinimum(std::int32_t value) override {
    minimum = value;
    Record("pbar.min " + std::to_string(value));
  }
  void SetProgressMaximum(std::int32_t value) override {
    maximum = value;
    Record("pbar.max " + std::to_string(value));
  }
  void SetProgressPosition(std::int32_t value) override {
    position = value;
    Record("pbar.pos " + std::to_string(value));
  }
  void ShowOutputFolderBox(const std::string& caption, const std::string& text) override {
    Record("box output-folder " + caption + "|" + text);
  }
  void ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) override {
    Record("box unexpected-error " + caption + "|" + text);
  }

 private:
  void Record(std::string line) {
    operations.push_back(std::move(line));
    if (after_operation) after_operation(operations.back());
  }

  std::string project_;
  std::string output_folder_;
};

inline std::vector<std::string> RecordingWindow::LogLines() const {
  std::vector<std::string> lines;
  for (const auto& op : operations) {
    if (op.rfind("log.add ", 0) == 0) lines.push_back(op.substr(8));
  }
  return lines;
}

inline std::vector<std::string> RecordingWindow::StyledLog() const {
  std::vector<std::string> lines;
  bool is_bold = false;
  for (const auto& op : operations) {
    if (op == "log.style bold") is_bold = true;
    if (op == "log.style plain") is_bold = false;
    if (op.rfind("log.add ", 0) == 0) lines.push_back((is_bold ? "bold:" : "plain:") + op.substr(8));
  }
  return lines;
}

inline std::vector<std::int32_t> RecordingWindow::ProgressPositions() const {
  std::vector<std::int32_t> positions;
  for (const auto& op : operations) {
    if (op.rfind("pbar.pos ", 0) == 0) positions.push_back(std::stoi(op.substr(9)));
  }
  return positions;
}

inline std::string RecordingWindow::LastStatus() const {
  for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
    if (it->rfind("status ", 0) == 0) return it->substr(7);
  }
  return {};
}

}  // namespace korvane::fixture
