// korvane-cli: the extraction run driven from the command line instead of the window.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_line_window.h"
#include "extraction_run.h"
#include "texts.h"
#include "thread_priority.h"
#include "version.h"

namespace {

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

int ExitStatusOf(korvane::RunOutcome outcome) {
  switch (outcome) {
    case korvane::RunOutcome::WalkCompleted: return kWalkCompleted;
    case korvane::RunOutcome::WalkNotAllWritten: return kNotAllWritten;
    case korvane::RunOutcome::WalkCutShort: return kWalkCutShort;
    case korvane::RunOutcome::WalkStopped: return kWalkCutShort;  // only without a signal
    case korvane::RunOutcome::OutputFolderMissing: return kOutputFolderMissing;
    case korvane::RunOutcome::HeaderRejected: return kHeaderRejected;
    case korvane::RunOutcome::UnexpectedError: return kUnexpectedError;
  }
  return kUnexpectedError;
}

// SIGINT, SIGTERM and SIGHUP ask the run to stop at the current item; the walk then ends
// as if cut short, removing the file it was writing, and the program exits with 128 plus
// the signal's number. A second such signal ends the program at once (SA_RESETHAND).
std::atomic<bool> stop_requested{false};
volatile std::sig_atomic_t stop_signal = 0;

void RequestStop(int signal_number) {
  stop_signal = signal_number;
  stop_requested.store(true, std::memory_order_relaxed);
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

void Say(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
}

// Everything but the last resort: parses the command line, runs the extraction through the
// chosen provider and returns the exit status.
int Run(int argc, char** argv) {
  using korvane::cli::CommandLine;
  const CommandLine line = korvane::cli::ParseCommandLine({argv + 1, argv + argc});
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(korvane::cli::kHelp, stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("korvane-cli %s\n", korvane::kProgramVersion);
      return 0;
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "korvane-cli: %s\n%sTry 'korvane-cli --help' for more information.\n",
                   line.error.c_str(), korvane::cli::kUsage);
      return kUsageError;
    case CommandLine::Action::Run: break;
  }

  std::unique_ptr<korvane::cli::CommandLineWindow> window;
  korvane::cli::EventWindow* events = nullptr;
  if (line.events) {
    auto event_window =
        std::make_unique<korvane::cli::EventWindow>(line.project, line.output_folder);
    events = event_window.get();
    window = std::move(event_window);
  } else {
    window = std::make_unique<korvane::cli::TerminalWindow>(line.project, line.output_folder,
                                                            line.quiet);
  }
  InstallStopHandlers();
  korvane::RunOptions options;
  options.stop = &stop_requested;
  if (line.all_versions) options.accepted = korvane::AcceptedVersions::All;
  options.png = line.png;
  // The window's worker runs at the highest priority it may have; so does this run.
  korvane::RaiseThreadPriority();
  korvane::RunResult result{korvane::RunOutcome::UnexpectedError, {}};
  std::string unexpected;
  try {
    result = korvane::Execute(*window, options);
  } catch (const std::exception& e) {
    unexpected = e.what();
  }
  const int output_error = events ? events->broken() : 0;
  events = nullptr;
  window.reset();  // erases the progress bar and flushes the log

  if (output_error != 0) {
    Say(std::string("standard output: write error (") + std::strerror(output_error) +
        "); stopped");
    return kOutputFailed;
  }
  if (!unexpected.empty()) {
    Say(unexpected);
    return kUnexpectedError;
  }
  if (!result.walk.stop_reason.empty()) Say(result.walk.stop_reason);
  if (stop_signal != 0) return 128 + stop_signal;
  return ExitStatusOf(result.outcome);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write fail with EFBIG, which the writers report
  // like a full disk; without this the limit's signal would end the whole program.
  std::signal(SIGXFSZ, SIG_IGN);
  // A closed pipe on standard output is a failed write (EPIPE), reported as such.
  std::signal(SIGPIPE, SIG_IGN);
  // An error that no part of the run handles, out of memory above all, ends the program
  // with the status of an unexpected error, never with an abort. The provider has gone by
  // the time it gets here, so the message starts a line of its own.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane-cli: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "korvane-cli: %s\n", korvane::texts::kUnknownError);
  }
  return kUnexpectedError;
}
