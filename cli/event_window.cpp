/*
 * Turns window calls into one JSON object per line on standard output, and writes the ready-made
 * lines of a listing the same way. The event methods build an object without its closing brace,
 * and Emit adds the project member and the brace. The first failed write is kept in broken_ and
 * thrown as OutputBroken; lines that come later are dropped silently.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line_window.h"
#include "json.h"
#include "terminal_text.h"

namespace korvane::cli {
namespace {

std::string Op(const char* op) { return std::string("{\"op\":\"") + op + "\""; }

}  // namespace

// Each line is flushed as it is made, so that a script reading the stream sees the run
// as it goes.
void EventWindow::Emit(const std::string& line) {
  if (broken_) return;
  // Cleared so that an error left by an earlier call is not taken for the cause of this write; a
  // failure that sets none is reported as EIO.
  errno = 0;
  ::flockfile(stdout);  // one whole line at a time among the runs of a batch
  const bool written = PutJson(stdout, line) && std::fputs(project_member_.c_str(), stdout) >= 0 &&
                       std::fputs("}\n", stdout) >= 0 && std::fflush(stdout) == 0;
  ::funlockfile(stdout);
  if (!written) {
    broken_ = errno ? errno : EIO;
    throw OutputBroken(std::string("standard output: ") + std::strerror(broken_));
  }
}

void EventWindow::SetStatus(const std::string& text) {
  Emit(Op("status") + ",\"text\":" + JsonString(text));
}

void EventWindow::ClearLog() { Emit(Op("log.clear")); }

void EventWindow::SetLogStyle(LogStyle style) {
  Emit(Op("log.style") + ",\"bold\":" + (style == LogStyle::Bold ? "true" : "false"));
}

void EventWindow::AddLogLine(const std::string& text) {
  Emit(Op("log.add") + ",\"text\":" + JsonString(text));
}

void EventWindow::Enable(Control control) {
  Emit(Op("enable") + ",\"control\":\"" + ControlName(control) + "\"");
}

void EventWindow::Disable(Control control) {
  Emit(Op("disable") + ",\"control\":\"" + ControlName(control) + "\"");
}

// The base class is told first, so it has the value even when Emit throws.
void EventWindow::SetProgressMinimum(std::int32_t value) {
  CommandLineWindow::SetProgressMinimum(value);
  Emit(Op("pbar.min") + ",\"value\":" + std::to_string(value));
}

void EventWindow::SetProgressMaximum(std::int32_t value) {
  CommandLineWindow::SetProgressMaximum(value);
  Emit(Op("pbar.max") + ",\"value\":" + std::to_string(value));
}

void EventWindow::SetProgressPosition(std::int32_t value) {
  CommandLineWindow::SetProgressPosition(value);
  Emit(Op("pbar.pos") + ",\"value\":" + std::to_string(value));
}

void EventWindow::ShowOutputFolderBox(const std::string& caption, const std::string& text) {
  Emit(Op("box") + ",\"kind\":\"output-folder\",\"caption\":" + JsonString(caption) +
       ",\"text\":" + JsonString(text));
}

void EventWindow::ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) {
  Emit(Op("box") + ",\"kind\":\"unexpected-error\",\"caption\":" + JsonString(caption) +
       ",\"text\":" + JsonString(text));
}

}  // namespace korvane::cli

namespace korvane::cli {

// Adds nothing to the line, which must bring its own line break.
void OutputLines::Write(const std::string& line) {
  if (broken_.load() != 0) return;
  errno = 0;
  ::flockfile(stdout);
  const bool written = PutJson(stdout, line) && std::fflush(stdout) == 0;
  // Taken before the unlock, which could change errno; it has no meaning when the write succeeded.
  const int error = errno ? errno : EIO;
  ::funlockfile(stdout);
  if (!written) {
    int expected = 0;
    // Keeps the first error when several threads fail: if one has stored EPIPE, another failing
    // with ENOSPC leaves it there, though its own exception names ENOSPC.
    broken_.compare_exchange_strong(expected, error);
    throw OutputBroken(std::string("standard output: ") + std::strerror(error));
  }
}

}  // namespace korvane::cli
