#pragma once

// The texts korvane-cli gives for how a run ended, shared by a single run (main.cpp) and
// the runs of a batch (batch.cpp). An error that escaped a run is told by its
// ExceptionMessage (run/extraction_run.h), as the window tells it.

#include <string>

#include "run/extraction_run.h"

namespace korvane::cli {

// "standard output: write error (CAUSE)", CAUSE being the text of the error number.
std::string OutputErrorText(int error);

// Why the header check refused the project, with a pointer to the option that reads the
// other versions when the version found is one of them.
std::string HeaderCause(const HeaderReport& header, bool all_versions);

}  // namespace korvane::cli
