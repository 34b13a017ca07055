#pragma once

// A program run as a child process with its standard output and standard error captured in
// files, for the tests that drive the real korvane-cli binary; and the lines of what it
// wrote.

#include <functional>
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

// The lines of `text`, each without its line break; a failure of the calling test when the
// text does not end with one.
std::vector<std::string> Lines(const std::string& text);

}  // namespace korvane::fixture
