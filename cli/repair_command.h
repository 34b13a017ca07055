#pragma once

// korvane-cli --repair PROJECT NEW_FILE (repair/repair_run.h), and the repair of each
// project of a batch into its resource folder.

#include <atomic>
#include <functional>
#include <string>

#include "command_line.h"
#include "repair/repair_run.h"

namespace korvane::cli {

// The exit status of a repair: 0 written back whole, 1 repaired, 3 no folder for NEW_FILE,
// 4 PROJECT not read or too little of it, 5 unexpected, 6 not written.
int RepairStatusOf(const repair::RepairResult& result);

// A few words on how a repair ended, for a batch's line and table ("repaired", "not
// written: ...").
std::string RepairEndingOf(const repair::RepairResult& result);

// The repair of one project from the command line: the log on standard output (one JSON
// "log.add" object per line with --events; nothing with --quiet), messages on standard
// error, "Zapisano w: NEW_FILE" last. Returns the exit status.
int RepairFromCommandLine(const CommandLine& line, const std::atomic<bool>& stop);

}  // namespace korvane::cli
