#include "batch.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "command_line_window.h"
#include "common/stop_request.h"
#include "exit_status.h"
#include "run/extraction_run.h"
#include "json.h"
#include "listing.h"
#include "outcome_text.h"
#include "repair_command.h"
#include "terminal_text.h"

namespace korvane::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

struct ProjectRun {
  int number = 0;  // its place among the PROJECT operands, from 1
  std::string path;
  std::int64_t size = 0;  // the project file's size when the batch began, for the bar
  std::unique_ptr<CommandLineWindow> window;
  SilentWindow* silent = nullptr;
  EventWindow* events = nullptr;
  std::unique_ptr<Listing> listing;  // --list
  std::string listing_text;          // --list without --events: printed when the run ends
  std::atomic<bool> started{false};
  // Set by the worker before it reports the run finished; read by the reporter after.
  RunResult result{RunOutcome::UnexpectedError, {}};
  std::string unexpected;
  int output_error = 0;
  int status = -1;
  std::string ending;  // how it ended, in a few words
  // --repair: the repair into the resource folder, after the extraction.
  std::optional<repair::RepairResult> repair;
};

int ExtractionStatusOf(const ProjectRun& run, int signal_number);

// The run's exit status as a single run would give it; with --repair the more severe of the
// extraction's and the repair's.
int StatusOf(const ProjectRun& run, int signal_number) {
  const int extraction = ExtractionStatusOf(run, signal_number);
  if (!run.repair) return extraction;
  const int repair = RepairStatusOf(*run.repair);
  return SeverityOf(repair) > SeverityOf(extraction) ? repair : extraction;
}

int ExtractionStatusOf(const ProjectRun& run, int signal_number) {
  if (run.output_error != 0) return kOutputFailed;
  if (!run.unexpected.empty()) return kUnexpectedError;
  if (run.result.outcome == RunOutcome::WalkStopped && signal_number != 0) return 128 + signal_number;
  return ExitStatusOf(run.result.outcome);
}

std::string ExtractionEndingOf(const ProjectRun& run);

std::string EndingOf(const ProjectRun& run) {
  std::string ending = ExtractionEndingOf(run);
  if (run.repair) ending += "; repair: " + RepairEndingOf(*run.repair);
  return ending;
}

std::string ExtractionEndingOf(const ProjectRun& run) {
  if (run.output_error != 0) return OutputErrorText(run.output_error);
  if (!run.unexpected.empty()) return "unexpected error: " + run.unexpected;
  const std::string& reason = run.result.walk.stop_reason;
  switch (run.result.outcome) {
    case RunOutcome::WalkCompleted: return "completed";
    case RunOutcome::WalkNotAllWritten: return "completed, some files not written";
    case RunOutcome::WalkCutShort: return "cut short: " + reason;
    case RunOutcome::WalkStopped: return "stopped: " + reason;
    // Without events the window's own text; with them, that text is in the run's events.
    case RunOutcome::OutputFolderMissing:
      return run.silent ? run.silent->box() : "no output folder (its \"box\" event)";
    case RunOutcome::UnexpectedError:
      return run.silent ? run.silent->box() : "unexpected error (its \"box\" event)";
    case RunOutcome::HeaderRejected:
      return run.silent ? run.silent->status() : "not read (its \"status\" event)";
  }
  return "";
}

int CoreCount() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
}

std::string Mebibytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
  return text;
}

class Batch {
 public:
  Batch(const CommandLine& line, const RunOptions& options, std::atomic<bool>& stop,
        const volatile std::sig_atomic_t& stop_signal)
      : line_(line), options_(options), stop_(stop), stop_signal_(stop_signal),
        runs_(line.projects.size()),
        lines_wanted_(!line.events && !line.quiet),
        bar_capable_(lines_wanted_ && ::isatty(STDERR_FILENO) == 1) {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      ProjectRun& run = runs_[i];
      run.number = static_cast<int>(i) + 1;
      run.path = line.projects[i];
      run.size = FileSize(run.path);
      total_bytes_ += run.size;
      if (line.list) {
        // The listing stands for the run's output: its window shows nothing, in either form.
        auto window = std::make_unique<SilentWindow>(run.path, line.output_folder);
        run.silent = window.get();
        run.window = std::move(window);
        std::function<void(const std::string&)> emit;
        if (line.events) {
          emit = [this](const std::string& text) { out_.Write(text); };
        } else {
          emit = [&run](const std::string& text) { run.listing_text += text; };
        }
        const std::size_t slash = run.path.rfind('/');
        run.listing = std::make_unique<Listing>(
            line.events ? Listing::Form::Json : Listing::Form::Text,
            slash == std::string::npos ? run.path : run.path.substr(slash + 1),
            ResourceFolderOf(line.output_folder, run.path), std::move(emit),
            line.events ? run.number : 0);
        run.listing->set_terminal(IsTerminal(stdout));
      } else if (line.events) {
        auto window = std::make_unique<EventWindow>(run.path, line.output_folder, run.number);
        run.events = window.get();
        run.window = std::move(window);
      } else {
        auto window = std::make_unique<SilentWindow>(run.path, line.output_folder);
        run.silent = window.get();
        run.window = std::move(window);
      }
    }
  }

  int Run() {
    const int jobs = std::min<int>(line_.jobs > 0 ? line_.jobs : CoreCount(),
                                   static_cast<int>(runs_.size()));
    std::vector<std::thread> workers;
    workers_left_ = jobs;
    try {
      for (int i = 0; i < jobs; ++i) workers.emplace_back([this] { Work(); });
    } catch (...) {
      // No thread for more workers: those already started take every project.
      std::lock_guard<std::mutex> lock(mutex_);
      workers_left_ -= jobs - static_cast<int>(workers.size());
      if (workers.empty()) throw;
    }
    Report();
    for (std::thread& worker : workers) worker.join();
    EraseBar();
    return Finish();
  }

 private:
  // A worker: takes the next project that no other has taken until none is left or the
  // batch is stopped. It keeps the priority the batch was started with, as a single run does.
  void Work() {
    for (;;) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= runs_.size() || StopRequested(&stop_)) break;
      ProjectRun& run = runs_[index];
      run.started.store(true);
      RunOptions options = options_;
      if (run.listing) {
        Listing& listing = *run.listing;
        options.observer = &listing;
        options.make_output = [&listing](const std::string&, const std::atomic<bool>* stop) {
          auto output = std::make_unique<CountingOutput>(stop);
          listing.set_output(output.get());
          return std::unique_ptr<ResourceOutput>(std::move(output));
        };
      }
      try {
        run.result = Execute(*run.window, options);
        if (run.listing) run.listing->Finish();
      } catch (const OutputBroken&) {
        // Said below, as the output's error.
      } catch (...) {
        run.unexpected = ExceptionMessage(std::current_exception());
      }
      if (line_.repair) Repair(run);
      if (run.events) run.output_error = run.events->FinishOutput();
      if (run.listing && line_.events) run.output_error = out_.error();
      // Standard output is shared: once it fails, every other run fails at its next event.
      if (run.output_error != 0) stop_.store(true);
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(index);
      changed_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --workers_left_;
    changed_.notify_one();
  }

  // --repair: the project repaired into its resource folder as NAME, once the extraction
  // made that folder, unless the batch is stopping.
  void Repair(ProjectRun& run) {
    switch (run.result.outcome) {
      case RunOutcome::HeaderRejected:
      case RunOutcome::OutputFolderMissing:
      case RunOutcome::UnexpectedError: return;
      default: break;
    }
    if (!run.unexpected.empty() || StopRequested(&stop_)) return;
    repair::RepairRequest request;
    request.project = run.path;
    request.folder = ResourceFolderOf(line_.output_folder, run.path);
    const std::size_t slash = run.path.rfind('/');
    request.name = slash == std::string::npos ? run.path : run.path.substr(slash + 1);
    request.force = line_.force;
    request.accepted = options_.accepted;
    request.stop = &stop_;
    run.repair = repair::RepairProject(request, [](const std::string&) {});
  }

  // On the main thread until every worker is done: one line per project as it finishes,
  // and the bar redrawn at most every kRedrawInterval.
  void Report() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait_for(lock, kRedrawInterval,
                        [this] { return !finished_.empty() || workers_left_ == 0; });
      std::deque<std::size_t> finished;
      finished.swap(finished_);
      const bool done = workers_left_ == 0;
      lock.unlock();
      for (const std::size_t index : finished) Finished(runs_[index]);
      DrawBar();
      if (done) return;
      lock.lock();
    }
  }

  void Finished(ProjectRun& run) {
    run.status = StatusOf(run, stop_signal_);
    run.ending = EndingOf(run);
    ++finished_count_;
    finished_bytes_ += run.size;
    if (line_.events) {
      if (!run.result.walk.stop_reason.empty()) {
        std::fflush(stdout);
        ::flockfile(stderr);
        std::fputs("korvane-cli: ", stderr);
        PutShown(stderr, run.path);
        std::fputs(": ", stderr);
        PutShown(stderr, run.result.walk.stop_reason);
        std::fputc('\n', stderr);
        ::funlockfile(stderr);
      }
      return;
    }
    std::string text;
    if (lines_wanted_) {
      text = std::to_string(run.number) + "/" + std::to_string(runs_.size()) + " " +
             ShownOn(stdout, run.path) +
             ": " + std::to_string(run.result.walk.written) +
             (line_.list ? " files, " : " written, ") + std::to_string(run.result.walk.not_written) +
             (line_.list ? " not made, " : " not written, ") + ShownOn(stdout, run.ending) + "\n";
    }
    text += run.listing_text;
    run.listing_text = std::string();
    if (text.empty() || output_error_ != 0) return;
    EraseBar();
    // Every line is flushed and checked, as a single run checks its log: once standard
    // output fails (a full disk, a closed pipe), the batch stops and exits with 7.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      output_error_ = errno ? errno : EIO;
      stop_.store(true);
    }
  }

  void DrawBar() {
    if (!bar_capable_) return;
    double bytes = static_cast<double>(finished_bytes_);
    for (const ProjectRun& run : runs_) {
      if (run.started.load() && run.status < 0) bytes += run.silent->Fraction() * run.size;
    }
    const int permille =
        total_bytes_ <= 0
            ? static_cast<int>(finished_count_ * 1000 / runs_.size())
            : static_cast<int>(std::clamp(bytes * 1000 / static_cast<double>(total_bytes_), 0.0, 1000.0));
    std::string bar = ProgressBarText(permille);
    bar += "  " + std::to_string(finished_count_) + "/" + std::to_string(runs_.size()) +
           " projects, " + Mebibytes(static_cast<std::int64_t>(bytes)) + "/" +
           Mebibytes(total_bytes_) + " MiB";
    if (bar_shown_ && bar == drawn_) return;
    std::fflush(stdout);
    std::fputs("\r\033[K", stderr);
    std::fputs(bar.c_str(), stderr);
    std::fflush(stderr);
    bar_shown_ = true;
    drawn_ = std::move(bar);
  }

  void EraseBar() {
    if (!bar_shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    bar_shown_ = false;
  }

  // The table (or the JSON results) and the batch's status.
  int Finish() {
    std::vector<int> statuses;
    int output_error = 0;
    for (const ProjectRun& run : runs_) {
      if (run.status >= 0) statuses.push_back(run.status);
      if (run.output_error != 0 && output_error == 0) output_error = run.output_error;
    }
    if (line_.events) {
      if (output_error == 0) output_error = EmitResults();
      if (output_error != 0) {
        std::fprintf(stderr, "korvane-cli: %s; stopped\n", OutputErrorText(output_error).c_str());
        return kOutputFailed;
      }
    } else {
      PrintTable();
      if (output_error_ != 0) {
        std::fprintf(stderr, "korvane-cli: %s; stopped\n", OutputErrorText(output_error_).c_str());
        return kOutputFailed;
      }
      // Where the files went, once any run wrote there.
      const bool wrote = std::any_of(runs_.begin(), runs_.end(), [](const ProjectRun& run) {
        return run.status >= 0 && (run.result.walk.written > 0 ||
                                   (run.result.walk.manifest && run.result.walk.manifest->written()));
      });
      if (wrote && !line_.list) {
        std::fputs(kSavedIn, stderr);
        PutShown(stderr, line_.output_folder);
        std::fputc('\n', stderr);
      }
    }
    return MostSevereStatus(statuses);
  }

  // One "batch.result" object per project, in the order of the operands. Returns the
  // error number of a failed write, or 0.
  int EmitResults() {
    for (const ProjectRun& run : runs_) {
      std::string object = "{\"op\":\"batch.result\",\"path\":" + JsonString(run.path);
      if (run.status >= 0) {
        object += ",\"status\":" + std::to_string(run.status) +
                  ",\"written\":" + std::to_string(run.result.walk.written) +
                  ",\"not_written\":" + std::to_string(run.result.walk.not_written) +
                  ",\"ended\":" + JsonString(run.ending);
        if (run.repair) {
          object += ",\"repair\":" + JsonString(RepairEndingOf(*run.repair)) +
                    ",\"repair_status\":" + std::to_string(RepairStatusOf(*run.repair));
        }
      } else {
        object += ",\"status\":null,\"written\":0,\"not_written\":0,\"ended\":\"not started\"";
      }
      object += ",\"project\":" + std::to_string(run.number) + "}\n";
      errno = 0;
      if (!PutJson(stdout, object) || std::fflush(stdout) != 0) {
        return errno ? errno : EIO;
      }
    }
    return 0;
  }

  void PrintTable() {
    std::fflush(stdout);
    std::fputs(line_.list ? "   #  status    files     not made  project\n"
                          : "   #  status  written  not written  project\n",
               stderr);
    for (const ProjectRun& run : runs_) {
      char figures[96];
      if (run.status >= 0) {
        std::snprintf(figures, sizeof figures, "%4d  %6d  %7lld  %11lld  ", run.number, run.status,
                      static_cast<long long>(run.result.walk.written),
                      static_cast<long long>(run.result.walk.not_written));
      } else {
        std::snprintf(figures, sizeof figures, "%4d  %6s  %7s  %11s  ", run.number, "-", "-", "-");
      }
      const std::string row = figures + ShownOn(stderr, run.path) + ": " +
                              (run.status >= 0 ? ShownOn(stderr, run.ending)
                                               : std::string("not started")) +
                              "\n";
      std::fwrite(row.data(), 1, row.size(), stderr);
    }
  }

  const CommandLine& line_;
  const RunOptions& options_;
  std::atomic<bool>& stop_;
  const volatile std::sig_atomic_t& stop_signal_;
  std::vector<ProjectRun> runs_;
  const bool lines_wanted_;
  const bool bar_capable_;
  std::int64_t total_bytes_ = 0;

  OutputLines out_;  // --list --events: the runs' objects

  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> finished_;  // finished runs not yet reported
  int workers_left_ = 0;

  // The reporter's own.
  std::size_t finished_count_ = 0;
  std::int64_t finished_bytes_ = 0;
  bool bar_shown_ = false;
  std::string drawn_;
  int output_error_ = 0;  // of the first write of a line that failed
};

}  // namespace

int MostSevereStatus(const std::vector<int>& statuses) {
  int most = kWalkCompleted;
  for (const int status : statuses) {
    if (SeverityOf(status) > SeverityOf(most)) most = status;
  }
  return most;
}

int RunBatch(const CommandLine& line, const RunOptions& options, std::atomic<bool>& stop,
             const volatile std::sig_atomic_t& stop_signal) {
  return Batch(line, options, stop, stop_signal).Run();
}

}  // namespace korvane::cli
