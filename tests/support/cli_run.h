#pragma once

// A program run as a child process with its standard output and standard error captured in
// files, for the tests that drive the real korvane-cli binary; and the lines of what it
// wrote.

#include <sys/types.h>

#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::fixture {

struct ProgramResult {
  int status = -1;  // the exit status, or 128 plus the number of the signal that ended it
  std::string out, err;
};

struct ProgramLaunch {
  std::string cwd;                  // where it runs; empty: this process's own folder
  std::function<void()> in_child;   // runs in the child just before the program starts; it
                                    // may end the child (_exit) with a status of its own
  long* peak_kib = nullptr;         // when given, receives the program's peak resident memory
};

// Runs `program` with `arguments`; it starts with the three standard streams only.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProgramLaunch& launch = {});

// A program whose standard output was read while it ran: all it wrote there, and how it
// ended (the status word waitpid gives).
struct ReadOutput {
  std::string out;
  int wait_status = 0;
};

// Runs `program` with `arguments` in `cwd` (empty: this process's own folder), its standard
// error into the file `err_path` and its standard output through a pipe; after each read,
// `on_output` is given everything read so far and the program's process id (to signal it).
ReadOutput RunReadingOutput(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const std::string& err_path,
                            const std::function<void(const std::string&, pid_t)>& on_output);

// The size of a file that process `writer` is making in `folder`, when it makes one: a file
// still without a name (O_TMPFILE: its descriptor's link reads "FOLDER/#INODE (deleted)")
// or under a temporary name (".korvane-part-...").
std::optional<std::uintmax_t> FileBeingMade(const std::string& folder, pid_t writer);

// Sends `signal` to `child` at a moment when `seen()` holds. The child is stopped (SIGSTOP)
// for each look and the signal is sent before it goes on, so what was seen is still so
// when the signal comes, however fast the child runs. False when `seen()` did not hold in
// `looks` looks, or the child ended first (it is not reaped).
bool SignalWhenSeen(pid_t child, int signal, const std::function<bool()>& seen, int looks);

// The lines of `text`, each without its line break; a failure of the calling test when the
// text does not end with one.
std::vector<std::string> Lines(const std::string& text);

}  // namespace korvane::fixture
