#include "run/extraction_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "reading/header_check.h"
#include "run/project_walk.h"
#include "common/texts.h"

namespace korvane {
namespace {

void GiveWindowBack(WindowOperations& window) {
  window.Enable(Control::BOpen);
  window.Enable(Control::BSelect);
  window.Enable(Control::BExtract);
  window.Enable(Control::Logwin);
}

RunResult CheckAndWalk(WindowOperations& window, const RunOptions& options) {
  window.Disable(Control::Logwin);
  HeaderReport header = CheckProjectHeaderReport(window, window.ProjectPath(), options.accepted);
  if (header.outcome != HeaderCheck::Valid) return {.outcome = RunOutcome::HeaderRejected, .header = header};
  RunResult result{.outcome = RunOutcome::WalkCompleted,
                   .walk = ExtractResources(window, options),
                   .header = header};
  switch (result.walk.end) {
    case WalkEnd::Completed:
      if (result.walk.not_written > 0 || (result.walk.manifest && !result.walk.manifest->written())) {
        result.outcome = RunOutcome::WalkNotAllWritten;
      }
      break;
    case WalkEnd::CutShort: result.outcome = RunOutcome::WalkCutShort; break;
    case WalkEnd::Stopped: result.outcome = RunOutcome::WalkStopped; break;
  }
  return result;
}

RunResult RunBody(WindowOperations& window, const RunOptions& options) {
  const std::string output_folder = window.OutputFolderPath();
  std::string problem = OutputFolderProblem(output_folder);
  if (!problem.empty()) {
    window.ShowOutputFolderBox(texts::kOutputFolderCaption, texts::kOutputFolderBefore +
                                                                output_folder +
                                                                texts::kOutputFolderAfter);
    return {.outcome = RunOutcome::OutputFolderMissing, .output_folder_cause = std::move(problem)};
  }
  try {
    return CheckAndWalk(window, options);
  } catch (...) {
    window.ShowUnexpectedErrorBox(texts::kApplicationTitle,
                                  texts::kUnexpectedErrorBefore +
                                      ExceptionMessage(std::current_exception()) +
                                      texts::kUnexpectedErrorAfter);
    return {.outcome = RunOutcome::UnexpectedError};
  }
}

}  // namespace

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return texts::kUnknownError;
  }
}

std::string OutputFolderProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  return S_ISDIR(info.st_mode) ? "" : "not a directory";
}

RunResult Execute(WindowOperations& window, const RunOptions& options) {
  RunResult outcome;
  try {
    outcome = RunBody(window, options);
  } catch (...) {
    // Only a failing window operation gets here; the window is still given back.
    GiveWindowBack(window);
    throw;
  }
  GiveWindowBack(window);
  return outcome;
}

}  // namespace korvane
