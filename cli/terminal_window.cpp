#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "command_line_window.h"

namespace korvane::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

TerminalWindow::TerminalWindow(std::string project, std::string output_folder, bool quiet)
    : CommandLineWindow(std::move(project), std::move(output_folder)),
      quiet_(quiet),
      bold_capable_(::isatty(STDOUT_FILENO) == 1),
      bar_capable_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

TerminalWindow::~TerminalWindow() {
  EraseBar();
  std::fflush(stdout);
}

void TerminalWindow::AddLogLine(const std::string& text) {
  if (quiet_) return;
  EraseBar();
  if (style_ == LogStyle::Bold && bold_capable_) {
    std::fputs("\033[1m", stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs("\033[0m\n", stdout);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  // On a terminal the line shows at once; into a pipe or file it is buffered.
  if (bold_capable_) std::fflush(stdout);
}

void TerminalWindow::SetStatus(const std::string& text) { ToStandardError(text); }

void TerminalWindow::ShowOutputFolderBox(const std::string& caption, const std::string& text) {
  ToStandardError(caption + ": " + text);
}

void TerminalWindow::ShowUnexpectedErrorBox(const std::string& caption, const std::string& text) {
  ToStandardError(caption + ": " + text);
}

void TerminalWindow::ToStandardError(const std::string& line) {
  EraseBar();
  std::fflush(stdout);  // keep the order of the two streams where they meet
  std::fwrite(line.data(), 1, line.size(), stderr);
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
  std::string bar = "\r[";
  const int filled = permille * kBarWidth / 1000;
  bar.append(filled, '#');
  bar.append(kBarWidth - filled, ' ');
  char figure[16];
  std::snprintf(figure, sizeof figure, "] %3d.%d%%", permille / 10, permille % 10);
  bar += figure;
  std::fflush(stdout);
  std::fputs(bar.c_str(), stderr);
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
