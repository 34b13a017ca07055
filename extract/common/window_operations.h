#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// The controls whose enabled state a run changes.
enum class Control { BOpen, BSelect, BExtract, Logwin };

const char* ControlName(Control control);

// Character style applied to the log lines added next.
enum class LogStyle { Plain, Bold };

// Every operation that an extraction run performs on the main window, and nothing else.
// The core talks to the window only through this interface, so the Qt window, the command
// line, the fuzzers and the tests each provide their own implementation.
//
// A provider carries out each call completely before it returns, in the order the calls
// are issued; a read therefore sees every earlier write. Texts are UTF-8; paths are the
// file system's bytes.
class WindowOperations {
 public:
  virtual ~WindowOperations() = default;

  // EFPath / EDPath: read the path texts.
  virtual std::string ProjectPath() = 0;
  virtual std::string OutputFolderPath() = 0;

  // Log: the status line.
  virtual void SetStatus(const std::string& text) = 0;

  // Logwin: the log.
  virtual void ClearLog() = 0;
  virtual void SetLogStyle(LogStyle style) = 0;
  virtual void AddLogLine(const std::string& text) = 0;

  // BOpen, BSelect, BExtract and Logwin.
  virtual void Enable(Control control) = 0;
  virtual void Disable(Control control) = 0;

  // PBar: the progress bar.
  virtual void SetProgressMinimum(std::int32_t value) = 0;
  virtual void SetProgressMaximum(std::int32_t value) = 0;
  virtual void SetProgressPosition(std::int32_t value) = 0;
  virtual std::int32_t ProgressMaximum() = 0;

  // The two message boxes; each returns once the user has closed it.
  virtual void ShowOutputFolderBox(const std::string& caption, const std::string& text) = 0;
  virtual void ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) = 0;
};

}  // namespace korvane
