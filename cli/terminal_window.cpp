#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "command_line_window.h"
#include "terminal_text.h"

namespace korvane::cli {
namespace {

// https://no-color.org: a NO_COLOR that is set and not empty asks for no colour or style.
bool NoColorAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// A dumb terminal understands neither escape sequences nor a return to the line's start.
bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

}  // namespace

std::string ProgressBarText(int permille) {
  constexpr int kBarWidth = 40;
  std::string bar = "\r[";
  const int filled = permille * kBarWidth / 1000;
  bar.append(filled, '#');
  bar.append(kBarWidth - filled, ' ');
  char figure[32];  // room for any int, though permille is 0 to 1000
  std::snprintf(figure, sizeof figure, "] %3d.%d%%", permille / 10, permille % 10);
  bar += figure;
  return bar;
}

TerminalWindow::TerminalWindow(std::string project, std::string output_folder, bool quiet)
    : CommandLineWindow(std::move(project), std::move(output_folder)),
      quiet_(quiet),
      log_on_terminal_(::isatty(STDOUT_FILENO) == 1),
      bold_capable_(log_on_terminal_ && !NoColorAsked() && !DumbTerminal()),
      bar_capable_(!quiet && ::isatty(STDERR_FILENO) == 1 && !DumbTerminal()) {}

TerminalWindow::~TerminalWindow() {
  EraseBar();
  std::fflush(stdout);
}

int TerminalWindow::FinishOutput() {
  EraseBar();
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteOutputError();
  return broken_;
}

void TerminalWindow::NoteOutputError() {
  if (broken_ == 0) broken_ = errno != 0 ? errno : EIO;
}

void TerminalWindow::AddLogLine(const std::string& text) {
  if (quiet_) return;
  EraseBar();
  errno = 0;
  bool written;
  if (style_ == LogStyle::Bold && bold_capable_) {
    written = std::fputs("\033[1m", stdout) >= 0 && PutShown(stdout, text) &&
              std::fputs("\033[0m\n", stdout) >= 0;
  } else {
    written = PutShown(stdout, text) && std::fputc('\n', stdout) != EOF;
  }
  // On a terminal the line shows at once; into a pipe or file it is buffered, and a
  // failure shows when the buffer is written.
  if (written && log_on_terminal_) written = std::fflush(stdout) == 0;
  if (!written || broken_ != 0) {
    NoteOutputError();
    throw OutputBroken(std::string("standard output: ") + std::strerror(broken_));
  }
}

void TerminalWindow::SetStatus(const std::string& text) {
  if (walk_started_) {
    ToStandardError(text);
  } else {
    held_message_ = text;
  }
}

void TerminalWindow::ShowOutputFolderBox(const std::string&, const std::string& text) {
  held_message_ = text;
}

void TerminalWindow::ShowUnexpectedErrorBox(const std::string&, const std::string& text) {
  held_message_ = text;
}

void TerminalWindow::ToStandardError(const std::string& line) {
  EraseBar();
  // Keep the order of the two streams where they meet.
  errno = 0;
  if (std::fflush(stdout) != 0) NoteOutputError();
  PutShown(stderr, line);
  std::fputc('\n', stderr);
}

void TerminalWindow::SetProgressMaximum(std::int32_t value) {
  CommandLineWindow::SetProgressMaximum(value);
  DrawBar();
}

void TerminalWindow::SetProgressPosition(std::int32_t value) {
  CommandLineWindow::SetProgressPosition(value);
  DrawBar();
}

// Redrawn only when the shown figure changes, so a run of many small items costs no more
// terminal output than a run of few large ones.
void TerminalWindow::DrawBar() {
  if (!bar_capable_) return;
  const std::int64_t span = std::int64_t{maximum_} - minimum_;
  const std::int64_t done = std::int64_t{position_} - minimum_;
  const int permille =
      span <= 0 ? 1000 : static_cast<int>(std::clamp<std::int64_t>(done * 1000 / span, 0, 1000));
  if (bar_shown_ && permille == drawn_permille_) return;
  std::fflush(stdout);
  std::fputs(ProgressBarText(permille).c_str(), stderr);
  std::fflush(stderr);
  bar_shown_ = true;
  drawn_permille_ = permille;
}

void TerminalWindow::EraseBar() {
  if (!bar_shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  bar_shown_ = false;
}

}  // namespace korvane::cli
