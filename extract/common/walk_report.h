#pragma once

// How a walk ended and what it wrote: what the walk gives its front end and its observers
// (the manifest among them) once it is over.

#include <cstdint>
#include <optional>
#include <string>

#include "common/file_output.h"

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
  // 5678: the file ends inside a block of 4000 bytes"; empty after a complete walk. The
  // byte is a position in the project file: where the field read last begins or, inside a
  // compressed section (8.x), how far into the file that section's compressed bytes had
  // been inflated when the field was read (ahead of the field by at most what 64 KiB of
  // inflated data take).
  std::string stop_reason;
  // The walk was cut short because the project file could not be read on: a read error, a
  // negative length, the file ending inside a field, no memory for a block. The log then
  // ends with "Przerwano: plik projektu jest uszkodzony lub niekompletny.".
  bool project_cut_short = false;
  std::int64_t stopped_at = 0;  // the byte of stop_reason
  // How the manifest was written, when one was asked for (RunOptions::manifest).
  std::optional<WriteResult> manifest;
};

}  // namespace korvane
