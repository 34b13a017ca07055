#pragma once

#include <exception>
#include <string>

#include "reading/header_check.h"
#include "run/project_walk.h"
#include "run/run_options.h"
#include "common/window_operations.h"

namespace korvane {

// How a run ended. The window learns it only from what the run showed; the command line
// turns it into its exit status.
enum class RunOutcome {
  WalkCompleted,        // the walk reached the end of the background list
  WalkNotAllWritten,    // it did, but some items' files (or the manifest) were not written in full
  WalkCutShort,         // a failure inside the walk ended it early
  WalkStopped,          // the run was asked to stop (RunOptions::stop)
  OutputFolderMissing,  // the output-folder box was shown
  HeaderRejected,       // the header check put its failure text on the status line
  UnexpectedError,      // the unexpected-error box was shown
};

struct RunResult {
  RunOutcome outcome;
  WalkReport walk{};  // the walk's counts and where it stopped, when it ran
  // What the header check found, when it ran; its cause says why it refused the file.
  HeaderReport header{};
  // Why the output folder is not one, when it is not: the system's message for an error
  // ("No such file or directory") or "not a directory".
  std::string output_folder_cause{};
};

// The body of one extraction run, on the worker's thread: tests that the output folder
// exists, checks the project header, walks the project, and on every path ends by
// enabling BOpen, BSelect, BExtract and Logwin again, after any box has been closed.
// The front end provides the thread; nothing here depends on which thread it is.
RunResult Execute(WindowOperations& window, const RunOptions& options = {});

// Why `path` does not name an existing directory (see RunResult::output_folder_cause);
// empty when it does.
std::string OutputFolderProblem(const std::string& path);

// What an error that escaped a run says: the exception's own text, or for one that is no
// std::exception texts::kUnknownError. The unexpected-error box, korvane-cli and the window
// all give it so.
std::string ExceptionMessage(std::exception_ptr error);

}  // namespace korvane
