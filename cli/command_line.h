#pragma once

#include <string>
#include <vector>

namespace korvane::cli {

struct CommandLine {
  enum class Action { Run, Batch, Help, Version, UsageError };
  Action action = Action::UsageError;
  bool events = false;
  bool quiet = false;
  bool all_versions = false;  // accept every format version with a known layout
  bool manifest = false;      // write manifest.json into the resource folder
  bool png = false;           // write every image as PNG
  bool list = false;          // describe the project's files instead of writing them
  bool everything = false;    // every section after the backgrounds, written too
  bool tidy_names = false;    // pad subimage numbers, give unnamed sounds their extension
  bool repair = false;        // write the project back, repaired (--repair)
  bool force = false;         // --repair may replace an existing file
  std::string new_file;       // --repair without --batch: the file to write, byte for byte
  std::string project;        // the text of EFPath, byte for byte
  std::string output_folder;  // the text of EDPath, byte for byte; with --batch its folder
                              // (with --list and one operand, ".")
  std::vector<std::string> projects;  // --batch: the PROJECT operands, in their order
  int jobs = 0;               // --jobs: runs at a time; 0 when not given
  std::string error;          // for UsageError
  const char* usage = nullptr;  // for UsageError: the usage line shown with it
};

// Options may stand anywhere; "--" ends them, so a path may begin with '-'. Only the
// spellings that --help names are options: "-eq" or "--events=yes" are unrecognized, and
// the first unrecognized option counts before a later --help or --version.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The last line of a run in text mode that wrote anything: where it went, followed by the
// resource folder (a batch: the output folder).
inline constexpr char kSavedIn[] = "Zapisano w: ";

extern const char kUsage[];
extern const char kListUsage[];
extern const char kBatchUsage[];
extern const char kRepairUsage[];
// The text of --help.
const std::string& HelpText();

}  // namespace korvane::cli
