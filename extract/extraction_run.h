#pragma once

#include "header_check.h"
#include "window_operations.h"

namespace korvane {

// How a run ended. The window learns it only from what the run showed; the command line
// turns it into its exit status.
enum class RunOutcome {
  WalkCompleted,        // the walk reached the end of the background list
  WalkCutShort,         // a failure inside the walk ended it early
  OutputFolderMissing,  // the output-folder box was shown
  HeaderRejected,       // the header check put its failure text on the status line
  UnexpectedError,      // the unexpected-error box was shown
};

// The body of one extraction run, on the worker's thread: tests that the output folder
// exists, checks the project header, walks the project, and on every path ends by
// enabling BOpen, BSelect, BExtract and Logwin again, after any box has been closed.
// The front end provides the thread; nothing here depends on which thread it is.
//
// With AcceptedVersions::All every version with a known layout is walked, each in its own
// layout, with the same tree, log and summary as version 600.
RunOutcome Execute(WindowOperations& window,
                   AcceptedVersions accepted = AcceptedVersions::Gm6Only);

// Whether `path` names an existing directory (following links).
bool IsExistingDirectory(const std::string& path);

}  // namespace korvane
