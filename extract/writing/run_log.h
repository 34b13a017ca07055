#pragma once

#include <cstdint>
#include <string>

#include "common/window_operations.h"

namespace korvane {

// The window operations a walk performs item by item: the log's headings and lines and
// the bar's position. A heading is the one sequence: the style set to bold, the line
// added, the style set back to plain.
class RunLog {
 public:
  explicit RunLog(WindowOperations& window) : window_(window) {}

  void Heading(const std::string& text);
  void Line(const std::string& text);
  void Progress(std::int32_t position);

  WindowOperations& window() { return window_; }

 private:
  WindowOperations& window_;
};

}  // namespace korvane
