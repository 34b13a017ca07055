#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run_options.h"
#include "window_operations.h"

namespace korvane {

// How a walk ended. The window is never told; the command line turns it into its exit
// status and its messages.
enum class WalkEnd {
  Completed,  // the walk reached the end of the background list
  CutShort,   // a failure while reading ended it early
  Stopped,    // the run was asked to stop
};

struct WalkReport {
  WalkEnd end = WalkEnd::Completed;
  std::int64_t written = 0;      // items whose file was written in full
  std::int64_t not_written = 0;  // items whose file was not
  // Where and why a walk that did not complete stopped, e.g. "stopped at byte 1234 of
  // 5678: the file ends inside a block of 4000 bytes"; empty after a complete walk.
  std::string stop_reason;
  std::int64_t stopped_at = 0;  // the byte of stop_reason
  // How the manifest was written, when one was asked for (RunOptions::manifest).
  std::optional<WriteResult> manifest;
};

// One forward pass over the project file named by EFPath: writes every loading-bar image,
// the loading image, the icon, every sound, sprite subimage and background image into the
// resource folder under EDPath, logging and counting each. Any failure while reading ends
// the walk where it happens; on every path it then fills the progress bar and puts the
// summary on the status line. Only an error from those two final window updates leaves it.
// With RunOptions::manifest it writes manifest.json into the resource folder before those
// final updates, however the walk ended.
WalkReport ExtractResources(WindowOperations& window, const RunOptions& options = {});

}  // namespace korvane
