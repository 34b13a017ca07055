// korvane-cli: the extraction run driven from the command line instead of the window.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_line_window.h"
#include "extraction_run.h"
#include "texts.h"
#include "thread_priority.h"

namespace {

enum ExitStatus {
  kWalkCompleted = 0,
  kWalkCutShort = 1,
  kUsageError = 2,
  kOutputFolderMissing = 3,
  kHeaderRejected = 4,
  kUnexpectedError = 5,
};

int ExitStatusOf(korvane::RunOutcome outcome) {
  switch (outcome) {
    case korvane::RunOutcome::WalkCompleted: return kWalkCompleted;
    case korvane::RunOutcome::WalkCutShort: return kWalkCutShort;
    case korvane::RunOutcome::OutputFolderMissing: return kOutputFolderMissing;
    case korvane::RunOutcome::HeaderRejected: return kHeaderRejected;
    case korvane::RunOutcome::UnexpectedError: return kUnexpectedError;
  }
  return kUnexpectedError;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write fail with EFBIG, which the writers absorb
  // like a full disk; without this the limit's signal would end the whole program.
  std::signal(SIGXFSZ, SIG_IGN);
  using korvane::cli::CommandLine;
  const CommandLine line = korvane::cli::ParseCommandLine({argv + 1, argv + argc});
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(korvane::cli::kHelp, stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("korvane-cli %s\n", korvane::texts::kVersion);
      return 0;
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "korvane-cli: %s\n%sTry 'korvane-cli --help' for more information.\n",
                   line.error.c_str(), korvane::cli::kUsage);
      return kUsageError;
    case CommandLine::Action::Run: break;
  }

  std::unique_ptr<korvane::cli::CommandLineWindow> window;
  if (line.events) {
    window = std::make_unique<korvane::cli::EventWindow>(line.project, line.output_folder);
  } else {
    window = std::make_unique<korvane::cli::TerminalWindow>(line.project, line.output_folder,
                                                            line.quiet);
  }
  // The window's worker runs at the highest priority it may have; so does this run.
  korvane::RaiseThreadPriority();
  try {
    return ExitStatusOf(korvane::Execute(*window, line.all_versions
                                                      ? korvane::AcceptedVersions::All
                                                      : korvane::AcceptedVersions::Gm6Only));
  } catch (const std::exception& e) {
    window.reset();
    std::fprintf(stderr, "korvane-cli: %s\n", e.what());
    return kUnexpectedError;
  }
}
