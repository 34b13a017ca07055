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
#include "batch.h"
#include "command_line_window.h"
#include "exit_status.h"
#include "extraction_run.h"
#include "header_check.h"
#include "texts.h"
#include "thread_priority.h"
#include "version.h"

namespace {

using namespace korvane::cli;  // the exit statuses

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

// The run's options from the command line; a batch hands the same to every run.
korvane::RunOptions OptionsOf(const korvane::cli::CommandLine& line) {
  korvane::RunOptions options;
  options.stop = &stop_requested;
  if (line.all_versions) options.accepted = korvane::AcceptedVersions::All;
  options.manifest = line.manifest;
  options.png = line.png;
  return options;
}

void Say(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
}

// "korvane-cli: FILE: TEXT (CAUSE)", or without the cause when there is none. Printed in
// pieces, so that a message about running out of memory needs no memory of its own.
void SayAbout(const std::string& file, const std::string& text, const std::string& cause = "") {
  std::fflush(stdout);
  std::fprintf(stderr, "korvane-cli: %s: %s%s%s%s\n", file.c_str(), text.c_str(),
               cause.empty() ? "" : " (", cause.c_str(), cause.empty() ? "" : ")");
}

// What --help and --version printed must have reached standard output.
int EndStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  Say(std::string("standard output: write error (") + std::strerror(errno ? errno : EIO) + ")");
  return kOutputFailed;
}

// Why the header check refused the project, with a pointer to the option that reads the
// other versions when the version found is one of them.
std::string HeaderCause(const korvane::HeaderReport& header, bool all_versions) {
  if (header.outcome == korvane::HeaderCheck::UnsupportedVersion && !all_versions &&
      korvane::IsAcceptedVersion(header.version, korvane::AcceptedVersions::All)) {
    return header.cause + "; see --all-versions";
  }
  return header.cause;
}

// Everything but the last resort: parses the command line, runs the extraction through the
// chosen provider and returns the exit status.
int Run(int argc, char** argv) {
  using korvane::cli::CommandLine;
  const CommandLine line = korvane::cli::ParseCommandLine({argv + 1, argv + argc});
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(korvane::cli::kHelp, stdout);
      return EndStandardOutput();
    case CommandLine::Action::Version:
      std::printf("korvane-cli %s\n", korvane::kProgramVersion);
      return EndStandardOutput();
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "korvane-cli: %s\n%sTry 'korvane-cli --help' for more information.\n",
                   line.error.c_str(), line.usage);
      return kUsageError;
    case CommandLine::Action::Run: break;
    case CommandLine::Action::Batch: {
      InstallStopHandlers();
      const int status =
          korvane::cli::RunBatch(line, OptionsOf(line), stop_requested, stop_signal);
      return stop_signal != 0 ? 128 + stop_signal : status;
    }
  }

  std::unique_ptr<korvane::cli::CommandLineWindow> window;
  korvane::cli::TerminalWindow* terminal = nullptr;
  if (line.events) {
    window = std::make_unique<korvane::cli::EventWindow>(line.project, line.output_folder);
  } else {
    auto terminal_window = std::make_unique<korvane::cli::TerminalWindow>(
        line.project, line.output_folder, line.quiet);
    terminal = terminal_window.get();
    window = std::move(terminal_window);
  }
  InstallStopHandlers();
  const korvane::RunOptions options = OptionsOf(line);
  // The window's worker runs at the highest priority it may have; so does this run.
  korvane::RaiseThreadPriority();
  korvane::RunResult result{korvane::RunOutcome::UnexpectedError, {}};
  std::string unexpected;
  try {
    result = korvane::Execute(*window, options);
  } catch (const std::exception& e) {
    unexpected = e.what();
  }
  const int output_error = window->FinishOutput();  // erases the progress bar, flushes the log
  // The texts the terminal held back: the header check's status text or a box's text.
  const std::string held = terminal ? terminal->held_message() : std::string();
  terminal = nullptr;
  window.reset();

  if (output_error != 0) {
    Say(std::string("standard output: write error (") + std::strerror(output_error) +
        "); stopped");
    return kOutputFailed;
  }
  if (!unexpected.empty()) {
    Say(unexpected);
    return kUnexpectedError;
  }
  if (!held.empty()) {
    switch (result.outcome) {
      case korvane::RunOutcome::OutputFolderMissing:
        SayAbout(line.output_folder, held, result.output_folder_cause);
        break;
      case korvane::RunOutcome::HeaderRejected:
        SayAbout(line.project, held, HeaderCause(result.header, line.all_versions));
        break;
      default: SayAbout(line.project, held); break;
    }
  }
  if (!result.walk.stop_reason.empty()) SayAbout(line.project, result.walk.stop_reason);
  if (result.walk.manifest && !result.walk.manifest->written()) {
    SayAbout(korvane::ResourceFolderOf(line.output_folder, line.project) + "/manifest.json",
             "not written",
             std::strerror(result.walk.manifest->error ? result.walk.manifest->error : EIO));
  }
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
