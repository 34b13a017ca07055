#pragma once

#include "run/extraction_run.h"

namespace korvane::cli {

// korvane-cli's exit statuses; 128 plus a signal's number when a signal stopped the run.
enum ExitStatus {
  kWalkCompleted = 0,
  kWalkCutShort = 1,
  kUsageError = 2,
  kOutputFolderMissing = 3,
  kHeaderRejected = 4,
  kUnexpectedError = 5,
  kNotAllWritten = 6,
  kOutputFailed = 7,
};

inline int ExitStatusOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::WalkCompleted: return kWalkCompleted;
    case RunOutcome::WalkNotAllWritten: return kNotAllWritten;
    case RunOutcome::WalkCutShort: return kWalkCutShort;
    case RunOutcome::WalkStopped: return kWalkCutShort;  // only without a signal
    case RunOutcome::OutputFolderMissing: return kOutputFolderMissing;
    case RunOutcome::HeaderRejected: return kHeaderRejected;
    case RunOutcome::UnexpectedError: return kUnexpectedError;
  }
  return kUnexpectedError;
}

// How severe a run's exit status is, for a batch whose status is that of its most severe
// run: a complete run, then one that read everything but wrote not all of it, one cut
// short, a project not read at all, no output folder, an unexpected error, standard output
// lost, and above everything a signal. 2 (usage) never comes from a run.
inline int SeverityOf(int status) {
  switch (status) {
    case kWalkCompleted: return 0;
    case kNotAllWritten: return 1;
    case kWalkCutShort: return 2;
    case kHeaderRejected: return 3;
    case kOutputFolderMissing: return 4;
    case kUnexpectedError: return 5;
    case kOutputFailed: return 6;
    default: return status > 128 ? 7 : 5;  // an unknown status counts as unexpected
  }
}

}  // namespace korvane::cli
