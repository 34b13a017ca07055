// korvane-cli: the extraction run driven from the command line instead of the window.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
#include "run/extraction_run.h"
#include "reading/header_check.h"
#include "listing.h"
#include "run/texts.h"
#include "run/thread_priority.h"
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
  options.tidy_names = line.tidy_names;
  options.everything = line.everything;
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

// Prints what --help and --version print, which must reach standard output. The error is
// the one of the write that failed (a long text is partly written while it is handed over),
// or else of the flush after it.
int PrintToStandardOutput(const std::string& text) {
  errno = 0;
  int error = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) error = errno;
  if (std::fflush(stdout) != 0 && error == 0) error = errno;
  if (error == 0 && !std::ferror(stdout)) return 0;
  Say(std::string("standard output: write error (") + std::strerror(error ? error : EIO) + ")");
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

// What follows the last '/' of a path.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --list for one project: the walk of a run, into an output that writes nothing, told to a
// listing on standard output (text, or JSON lines with --events). Failures are reported as
// a run in text mode reports them; the exit status is the run's.
int List(const korvane::cli::CommandLine& line) {
  using korvane::cli::Listing;
  korvane::cli::SilentWindow window(line.project, line.output_folder);
  korvane::cli::OutputLines out;
  Listing listing(line.events ? Listing::Form::Json : Listing::Form::Text, FileNameOf(line.project),
                  korvane::ResourceFolderOf(line.output_folder, line.project),
                  [&out](const std::string& text) { out.Write(text); });
  korvane::RunOptions options = OptionsOf(line);
  options.observer = &listing;
  options.make_output = [&listing](const std::string&, const std::atomic<bool>* stop) {
    auto output = std::make_unique<korvane::cli::CountingOutput>(stop);
    listing.set_output(output.get());
    return std::unique_ptr<korvane::ResourceOutput>(std::move(output));
  };
  InstallStopHandlers();
  korvane::RaiseThreadPriority();
  korvane::RunResult result{korvane::RunOutcome::UnexpectedError, {}};
  std::string unexpected;
  try {
    result = korvane::Execute(window, options);
    listing.Finish();
  } catch (const korvane::cli::OutputBroken&) {
  } catch (const std::exception& e) {
    unexpected = e.what();
  }
  if (out.error() != 0) {
    Say(std::string("standard output: write error (") + std::strerror(out.error()) + "); stopped");
    return kOutputFailed;
  }
  if (!unexpected.empty()) {
    Say(unexpected);
    return kUnexpectedError;
  }
  switch (result.outcome) {
    case korvane::RunOutcome::OutputFolderMissing:
      SayAbout(line.output_folder, window.box_text(), result.output_folder_cause);
      break;
    case korvane::RunOutcome::HeaderRejected:
      SayAbout(line.project, window.status(), HeaderCause(result.header, line.all_versions));
      break;
    case korvane::RunOutcome::UnexpectedError: SayAbout(line.project, window.box_text()); break;
    default: break;
  }
  if (!result.walk.stop_reason.empty()) SayAbout(line.project, result.walk.stop_reason);
  if (stop_signal != 0) return 128 + stop_signal;
  return ExitStatusOf(result.outcome);
}

// Everything but the last resort: parses the command line, runs the extraction through the
// chosen provider and returns the exit status.
int Run(int argc, char** argv) {
  using korvane::cli::CommandLine;
  const CommandLine line = korvane::cli::ParseCommandLine({argv + 1, argv + argc});
  switch (line.action) {
    case CommandLine::Action::Help:
      return PrintToStandardOutput(korvane::cli::kHelp);
    case CommandLine::Action::Version:
      return PrintToStandardOutput(std::string("korvane-cli ") + korvane::kProgramVersion + "\n");
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "korvane-cli: %s\n%sTry 'korvane-cli --help' for more information.\n",
                   line.error.c_str(), line.usage);
      return kUsageError;
    case CommandLine::Action::Run:
      if (line.list) return List(line);
      break;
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
  // Where the files went, once anything was written there.
  if (!line.events && (result.walk.written > 0 || (result.walk.manifest && result.walk.manifest->written()))) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s\n", korvane::cli::kSavedIn,
                 korvane::ResourceFolderOf(line.output_folder, line.project).c_str());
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
  // A standard stream that was closed (">&-") is held by a descriptor that refuses writes,
  // so that no file the run opens takes its number: what is printed there then fails
  // (EBADF) instead of going into an output file.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY);
      if (held >= 0 && held != stream) {
        ::dup2(held, stream);
        ::close(held);
      }
    }
  }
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
