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
#include "listing.h"
#include "repair_command.h"
#include "outcome_text.h"
#include "common/texts.h"
#include "terminal_text.h"
#include "version.h"

namespace {

using namespace korvane::cli;  // the exit statuses, the command line and its windows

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
korvane::RunOptions OptionsOf(const CommandLine& line) {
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
  ::flockfile(stderr);  // one message in one piece among other threads' output
  std::fputs("korvane-cli: ", stderr);
  korvane::cli::PutShown(stderr, message);
  std::fputc('\n', stderr);
  ::funlockfile(stderr);
}

// "korvane-cli: FILE: TEXT (CAUSE)", or without the cause when there is none. Printed in
// pieces, so that a message about running out of memory needs no memory of its own.
// On a terminal the file, the text and the cause are shown as terminal_text.h says.
void SayAbout(const std::string& file, const std::string& text, const std::string& cause = "") {
  std::fflush(stdout);
  ::flockfile(stderr);
  std::fputs("korvane-cli: ", stderr);
  korvane::cli::PutShown(stderr, file);
  std::fputs(": ", stderr);
  korvane::cli::PutShown(stderr, text);
  if (!cause.empty()) {
    std::fputs(" (", stderr);
    korvane::cli::PutShown(stderr, cause);
    std::fputc(')', stderr);
  }
  std::fputc('\n', stderr);
  ::funlockfile(stderr);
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
  Say(OutputErrorText(error ? error : EIO));
  return kOutputFailed;
}

// What follows the last '/' of a path.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How a run ended, as far as the front end saw it: its result, or the text of an error that
// escaped it.
struct Ending {
  korvane::RunResult result{korvane::RunOutcome::UnexpectedError, {}};
  std::string unexpected;
};

// The text the window held back about the run's outcome, named with the file it concerns
// and the cause: the output folder for a missing one, else the project.
void SayOutcome(const CommandLine& line, const korvane::RunResult& result,
                const std::string& held) {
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

// The end of a run after its outcome: standard output's failure, an escaped error, or the
// exit status of the failure; -1 when the run itself decides the status.
int FailureStatus(const Ending& ending, int output_error) {
  if (output_error != 0) {
    Say(OutputErrorText(output_error) + "; stopped");
    return kOutputFailed;
  }
  if (!ending.unexpected.empty()) {
    Say(ending.unexpected);
    return kUnexpectedError;
  }
  return -1;
}

int ExitStatusAfter(const korvane::RunResult& result) {
  if (stop_signal != 0) return 128 + stop_signal;
  return ExitStatusOf(result.outcome);
}

// --list for one project: the walk of a run, into an output that writes nothing, told to a
// listing on standard output (text, or JSON lines with --events). Failures are reported as
// a run in text mode reports them; the exit status is the run's.
int List(const CommandLine& line) {
  SilentWindow window(line.project, line.output_folder);
  OutputLines out;
  Listing listing(line.events ? Listing::Form::Json : Listing::Form::Text,
                  FileNameOf(line.project),
                  korvane::ResourceFolderOf(line.output_folder, line.project),
                  [&out](const std::string& text) { out.Write(text); });
  listing.set_terminal(korvane::cli::IsTerminal(stdout));
  korvane::RunOptions options = OptionsOf(line);
  options.observer = &listing;
  options.make_output = [&listing](const std::string&, const std::atomic<bool>* stop) {
    auto output = std::make_unique<CountingOutput>(stop);
    listing.set_output(output.get());
    return std::unique_ptr<korvane::ResourceOutput>(std::move(output));
  };
  InstallStopHandlers();
  Ending ending;
  try {
    ending.result = korvane::Execute(window, options);
    listing.Finish();
  } catch (const OutputBroken&) {
  } catch (...) {
    ending.unexpected = korvane::ExceptionMessage(std::current_exception());
  }
  if (const int status = FailureStatus(ending, out.error()); status >= 0) return status;
  switch (ending.result.outcome) {
    case korvane::RunOutcome::OutputFolderMissing:
    case korvane::RunOutcome::UnexpectedError:
      SayOutcome(line, ending.result, window.box_text());
      break;
    case korvane::RunOutcome::HeaderRejected:
      SayOutcome(line, ending.result, window.status());
      break;
    default: break;
  }
  const std::string& stop_reason = ending.result.walk.stop_reason;
  if (!stop_reason.empty()) SayAbout(line.project, stop_reason);
  return ExitStatusAfter(ending.result);
}

// The window of a single run: JSON events, or the log and the bar on a terminal.
std::unique_ptr<CommandLineWindow> MakeWindow(const CommandLine& line, TerminalWindow*& terminal) {
  terminal = nullptr;
  if (line.events) return std::make_unique<EventWindow>(line.project, line.output_folder);
  auto terminal_window =
      std::make_unique<TerminalWindow>(line.project, line.output_folder, line.quiet);
  terminal = terminal_window.get();
  return terminal_window;
}

// What a complete or stopped run says last: why the walk stopped, a manifest it could not
// write, and where the files went once anything was written there.
void SayWhatTheWalkLeft(const CommandLine& line, const korvane::WalkReport& walk) {
  if (!walk.stop_reason.empty()) SayAbout(line.project, walk.stop_reason);
  if (walk.manifest && !walk.manifest->written()) {
    SayAbout(korvane::ResourceFolderOf(line.output_folder, line.project) + "/manifest.json",
             "not written", std::strerror(walk.manifest->error ? walk.manifest->error : EIO));
  }
  if (!line.events && (walk.written > 0 || (walk.manifest && walk.manifest->written()))) {
    std::fflush(stdout);
    std::fputs(kSavedIn, stderr);
    korvane::cli::PutShown(stderr, korvane::ResourceFolderOf(line.output_folder, line.project));
    std::fputc('\n', stderr);
  }
}

// One project into its resource folder, through the window of the command line.
int Extract(const CommandLine& line) {
  TerminalWindow* terminal = nullptr;
  std::unique_ptr<CommandLineWindow> window = MakeWindow(line, terminal);
  InstallStopHandlers();
  // The run keeps the priority it was started with (nice korvane-cli ... is honoured).
  const korvane::RunOptions options = OptionsOf(line);
  Ending ending;
  try {
    ending.result = korvane::Execute(*window, options);
  } catch (...) {
    ending.unexpected = korvane::ExceptionMessage(std::current_exception());
  }
  const int output_error = window->FinishOutput();  // erases the progress bar, flushes the log
  // The texts the terminal held back: the header check's status text or a box's text.
  const std::string held = terminal ? terminal->held_message() : std::string();
  terminal = nullptr;
  window.reset();

  if (const int status = FailureStatus(ending, output_error); status >= 0) return status;
  if (!held.empty()) SayOutcome(line, ending.result, held);
  SayWhatTheWalkLeft(line, ending.result.walk);
  return ExitStatusAfter(ending.result);
}

int Batch(const CommandLine& line) {
  InstallStopHandlers();
  const int status = RunBatch(line, OptionsOf(line), stop_requested, stop_signal);
  return stop_signal != 0 ? 128 + stop_signal : status;
}

// Everything but the last resort: parses the command line, runs the extraction through the
// chosen provider and returns the exit status.
int Run(int argc, char** argv) {
  const CommandLine line = ParseCommandLine({argv + 1, argv + argc});
  switch (line.action) {
    case CommandLine::Action::Help: return PrintToStandardOutput(HelpText());
    case CommandLine::Action::Version:
      return PrintToStandardOutput(std::string("korvane-cli ") + korvane::kProgramVersion + "\n");
    case CommandLine::Action::UsageError:
      std::fputs("korvane-cli: ", stderr);
      korvane::cli::PutShown(stderr, line.error);  // it may quote an argument
      std::fprintf(stderr, "\n%sTry 'korvane-cli --help' for more information.\n", line.usage);
      return kUsageError;
    case CommandLine::Action::Batch: return Batch(line);
    case CommandLine::Action::Run: break;
  }
  if (line.repair) {
    InstallStopHandlers();
    const int status = RepairFromCommandLine(line, stop_requested);
    return stop_signal != 0 ? 128 + stop_signal : status;
  }
  return line.list ? List(line) : Extract(line);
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
    std::fputs("korvane-cli: ", stderr);
    korvane::cli::PutShown(stderr, e.what());
    std::fputc('\n', stderr);
  } catch (...) {
    std::fprintf(stderr, "korvane-cli: %s\n", korvane::texts::kUnknownError);
  }
  return kUnexpectedError;
}
