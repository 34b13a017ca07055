#pragma once

#include <string>
#include <vector>

namespace korvane::cli {

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::UsageError;
  bool events = false;
  bool quiet = false;
  bool all_versions = false;  // accept every format version with a known layout
  bool png = false;           // write every image as PNG
  std::string project;        // the text of EFPath, byte for byte
  std::string output_folder;  // the text of EDPath, byte for byte
  std::string error;          // for UsageError
};

// Options may stand anywhere; "--" ends them, so a path may begin with '-'.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

extern const char kUsage[];
extern const char kHelp[];

}  // namespace korvane::cli
