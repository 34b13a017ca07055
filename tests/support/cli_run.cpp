/*
 * Starts programs as forked children and collects what they write, through files in a temporary
 * folder or through a pipe read while the child runs. Both ways end in Exec, which does not return
 * into the test's code. The process id given to `on_output` is what the folder probe and the
 * stop-and-look loop take to watch or signal a child that is still running.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "gm6_fixture.h"

namespace korvane::fixture {

namespace {

// The child's side of a run: `arguments` after the program's own name, as execv takes them.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the list by this null pointer; the others point into the caller's
  // strings.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramLaunch& launch) {
  // Files, unlike a pipe, take long output while the parent just waits. The folder goes when this
  // returns, so both are read into the result first.
  TempDir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close_range(3, ~0U, 0);
    // execv comes after this, so a relative `program` is looked up from `cwd`. 126 here and 127 in
    // Exec tell the two failures apart.
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    if (launch.in_child) launch.in_child();
    Exec(program, arguments);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (launch.peak_kib) *launch.peak_kib = usage.ru_maxrss;
  ProgramResult result;
  // A child ended by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

ReadOutput RunReadingOutput(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const std::string& err_path,
                            const std::function<void(const std::string&, pid_t)>& on_output) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::dup2(err, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    Exec(program, arguments);
  }
  ::close(fds[1]);
  ::close(err);
  ReadOutput result;
  char buffer[4096];
  // read gives 0 once the last write end is closed; the parent closed its own above, or this loop
  // would not end.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<std::size_t>(n));
    // The child is not reaped yet, so the id is still its own even when it has ended.
    on_output(result.out, child);
  }
  ::close(fds[0]);
  ::waitpid(child, &result.wait_status, 0);
  return result;
}

std::optional<std::uintmax_t> FileBeingMade(const std::string& folder, pid_t writer) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code size_error;
    const auto size = entry.file_size(size_error);
    if (entry.path().filename().string().rfind(".korvane-part-", 0) == 0 && !size_error) return size;
  }
  const std::string unnamed = folder + "/#";
  const std::string descriptors = "/proc/" + std::to_string(writer) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
    std::error_code link_error;
    const std::string target = std::filesystem::read_symlink(entry.path(), link_error).string();
    // For the folder "/t/a" a link that reads "/t/a/#123 (deleted)" matches.
    if (link_error || target.rfind(unnamed, 0) != 0 || !target.ends_with(" (deleted)")) continue;
    std::error_code size_error;
    const auto size = std::filesystem::file_size(entry.path(), size_error);  // follows the link
    if (!size_error) return size;
  }
  return std::nullopt;
}

bool SignalWhenSeen(pid_t child, int signal, const std::function<bool()>& seen, int looks) {
  for (int look = 0; look < looks; ++look) {
    if (::kill(child, SIGSTOP) != 0) return false;
    // kill can return before the stop has taken effect, so the look waits until the child is
    // reported as stopped.
    siginfo_t info{};
    // WNOWAIT: an ended child stays for its parent's own wait.
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
        info.si_code != CLD_STOPPED) {
      return false;
    }
    const bool now = seen();
    if (now) ::kill(child, signal);
    ::kill(child, SIGCONT);
    if (now) return true;
    ::usleep(100);
  }
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // For "a\nb" `start` ends at 2 and the size is 3: the check fails and "b" is left out. Empty
  // text passes with no lines.
  EXPECT_EQ(start, text.size()) << "output ends with a line break";
  return lines;
}

}  // namespace korvane::fixture
