#include "writing/run_log.h"

namespace korvane {

void RunLog::Heading(const std::string& text) {
  window_.SetLogStyle(LogStyle::Bold);
  window_.AddLogLine(text);
  window_.SetLogStyle(LogStyle::Plain);
}

void RunLog::Line(const std::string& text) { window_.AddLogLine(text); }

void RunLog::Progress(std::int32_t position) { window_.SetProgressPosition(position); }

}  // namespace korvane
