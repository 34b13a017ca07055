#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/window_operations.h"

namespace korvane::cli {

// What every command-line provider shares: the two path texts given as arguments, and the
// progress bar's range and position, kept so that the maximum can be read back.
class CommandLineWindow : public WindowOperations {
 public:
  CommandLineWindow(std::string project, std::string output_folder)
      : project_(std::move(project)), output_folder_(std::move(output_folder)) {}

  std::string ProjectPath() override { return project_; }
  std::string OutputFolderPath() override { return output_folder_; }
  std::int32_t ProgressMaximum() override { return maximum_; }

  void SetProgressMinimum(std::int32_t value) override { minimum_ = value; }
  void SetProgressMaximum(std::int32_t value) override { maximum_ = value; }
  void SetProgressPosition(std::int32_t value) override { position_ = value; }

  // Ends the output on standard output (the bar erased, what is buffered flushed) and
  // returns the system's error number of the first write there that failed, or 0.
  virtual int FinishOutput() = 0;

 protected:
  std::int32_t minimum_ = 0;
  std::int32_t maximum_ = 100;
  std::int32_t position_ = 0;

 private:
  std::string project_;
  std::string output_folder_;
};

// The progress bar at `permille` thousandths, as the terminal front ends draw it on standard
// error: a return to the line's start, then "[", the filled and empty part, "]" and the
// figure in percent with one decimal ("\r[####    ]  10.0%").
std::string ProgressBarText(int permille);

// Prints every window operation that changes the window as one JSON object per line on
// standard output, in the order issued. Reads are not printed.
//
// Once a write to standard output fails (a closed pipe, a full disk), the operation that
// wrote throws OutputBroken, which ends the walk where it is, and every later operation
// prints nothing.
//
// In a batch, where several runs print at once, `project` (counting from 1) is added to
// every object as its last member, "project":N, and each line is written whole.
class EventWindow final : public CommandLineWindow {
 public:
  EventWindow(std::string project_path, std::string output_folder, int project = 0)
      : CommandLineWindow(std::move(project_path), std::move(output_folder)),
        project_member_(project > 0 ? ",\"project\":" + std::to_string(project) : "") {}

  int FinishOutput() override { return broken_; }

  void SetStatus(const std::string& text) override;
  void ClearLog() override;
  void SetLogStyle(LogStyle style) override;
  void AddLogLine(const std::string& text) override;
  void Enable(Control control) override;
  void Disable(Control control) override;
  void SetProgressMinimum(std::int32_t value) override;
  void SetProgressMaximum(std::int32_t value) override;
  void SetProgressPosition(std::int32_t value) override;
  void ShowOutputFolderBox(const std::string& caption, const std::string& text) override;
  void ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) override;

 private:
  void Emit(const std::string& line);

  std::string project_member_;
  int broken_ = 0;
};

// A run that shows nothing itself (a run of a batch without events, or --list), but keeps
// what its reporter needs: the progress (read while the run goes on) and the last status and
// box texts (read once it has ended).
class SilentWindow final : public CommandLineWindow {
 public:
  using CommandLineWindow::CommandLineWindow;

  // Nothing of a run goes to standard output in text mode: the batch prints its own lines.
  int FinishOutput() override { return 0; }
  void SetStatus(const std::string& text) override { status_ = text; }
  void ClearLog() override {}
  void SetLogStyle(LogStyle) override {}
  void AddLogLine(const std::string&) override {}
  void Enable(Control) override {}
  void Disable(Control) override {}
  void SetProgressMinimum(std::int32_t value) override {
    CommandLineWindow::SetProgressMinimum(value);
    shown_minimum_.store(value, std::memory_order_relaxed);
  }
  void SetProgressMaximum(std::int32_t value) override {
    CommandLineWindow::SetProgressMaximum(value);
    shown_maximum_.store(value, std::memory_order_relaxed);
  }
  void SetProgressPosition(std::int32_t value) override {
    CommandLineWindow::SetProgressPosition(value);
    shown_position_.store(value, std::memory_order_relaxed);
  }
  void ShowOutputFolderBox(const std::string& caption, const std::string& text) override {
    box_ = caption + ": " + text;
    box_text_ = text;
  }
  void ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) override {
    box_ = caption + ": " + text;
    box_text_ = text;
  }

  // How much of the project file the run has read, from 0 to 1.
  double Fraction() const {
    const std::int64_t minimum = shown_minimum_.load(std::memory_order_relaxed);
    const std::int64_t span = shown_maximum_.load(std::memory_order_relaxed) - minimum;
    if (span <= 0) return 0;
    const std::int64_t done = shown_position_.load(std::memory_order_relaxed) - minimum;
    return std::clamp(static_cast<double>(done) / static_cast<double>(span), 0.0, 1.0);
  }
  const std::string& status() const { return status_; }
  const std::string& box() const { return box_; }  // "caption: text"
  const std::string& box_text() const { return box_text_; }

 private:
  std::atomic<std::int32_t> shown_minimum_{0}, shown_maximum_{0}, shown_position_{0};
  std::string status_, box_, box_text_;
};

// Lines written whole to standard output, each flushed at once (one line at a time among the
// runs of a batch). The first write that fails throws OutputBroken, which ends the walk where
// it is; every later one writes nothing.
class OutputLines {
 public:
  void Write(const std::string& line);
  // The system's error number of the first write that failed, or 0.
  int error() const { return broken_.load(); }

 private:
  std::atomic<int> broken_{0};
};

// Thrown by EventWindow when standard output cannot be written.
class OutputBroken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// For people at a terminal and for plain scripts: the log on standard output (headings in
// bold when it is a terminal), a progress bar on standard error when that is a terminal,
// and the summary on standard error. NO_COLOR (set and not empty) turns the bold off;
// TERM=dumb turns off both the bold and the bar, which needs the cursor moved back.
//
// A status text set before the walk starts (the header check's) and the texts of both
// boxes are held, not printed: the program prints them once the run is over, with the
// file they concern and the cause (see held_message). Once a write to standard output
// fails, the log line that wrote throws OutputBroken, which ends the walk where it is.
class TerminalWindow final : public CommandLineWindow {
 public:
  TerminalWindow(std::string project, std::string output_folder, bool quiet);
  ~TerminalWindow() override;

  // The last status text set before the walk started, or box text shown; empty if none.
  const std::string& held_message() const { return held_message_; }
  int FinishOutput() override;

  void SetStatus(const std::string& text) override;
  void ClearLog() override { walk_started_ = true; }
  void SetLogStyle(LogStyle style) override { style_ = style; }
  void AddLogLine(const std::string& text) override;
  void Enable(Control) override {}
  void Disable(Control) override {}
  void SetProgressMaximum(std::int32_t value) override;
  void SetProgressPosition(std::int32_t value) override;
  void ShowOutputFolderBox(const std::string& caption, const std::string& text) override;
  void ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) override;

 private:
  void ToStandardError(const std::string& line);
  void DrawBar();
  void EraseBar();
  void NoteOutputError();

  bool quiet_;
  bool log_on_terminal_;  // standard output is a terminal: each line shown at once
  bool bold_capable_;     // ...and bold is wanted and possible
  bool bar_capable_;      // standard error is a terminal and the bar is wanted and possible
  bool walk_started_ = false;
  int broken_ = 0;
  std::string held_message_;
  bool bar_shown_ = false;
  int drawn_permille_ = -1;
  LogStyle style_ = LogStyle::Plain;
};

}  // namespace korvane::cli
