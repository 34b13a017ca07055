#pragma once

// The texts korvane-cli gives for how a run ended, shared by a single run (main.cpp) and
// the runs of a batch (batch.cpp).

#include <exception>
#include <string>

#include "run/extraction_run.h"

namespace korvane::cli {

// What an error that escaped a run says: the exception's own text, or for one that is no
// std::exception the program's text for an unknown error.
std::string UnexpectedErrorText(std::exception_ptr error);

// "standard output: write error (CAUSE)", CAUSE being the text of the error number.
std::string OutputErrorText(int error);

// Why the header check refused the project, with a pointer to the option that reads the
// other versions when the version found is one of them.
std::string HeaderCause(const HeaderReport& header, bool all_versions);

}  // namespace korvane::cli
