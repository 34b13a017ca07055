#pragma once

#include <atomic>
#include <csignal>
#include <vector>

#include "command_line.h"
#include "run/run_options.h"

namespace korvane::cli {

// korvane-cli --batch: every project of `line` into its resource folder under
// line.output_folder, line.jobs at a time (0: as many as there are cores), each run on a
// worker thread of its own with `options` as a single run would have them. Reports as
// the runs finish and returns the most severe of their exit statuses.
//
// `stop` is the flag that the signal handlers set (and `options.stop` points to it); once
// it is set every running walk stops as a single run does and no further project starts.
// `stop_signal` is the signal that set it, for the statuses of the runs it stopped. The
// batch sets `stop` itself when standard output fails, since every run would then fail.
int RunBatch(const CommandLine& line, const RunOptions& options, std::atomic<bool>& stop,
             const volatile std::sig_atomic_t& stop_signal);

// The status of a batch whose runs ended with `statuses`: the most severe (SeverityOf).
int MostSevereStatus(const std::vector<int>& statuses);

}  // namespace korvane::cli
