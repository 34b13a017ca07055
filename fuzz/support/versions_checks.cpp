// The promises of a run under --all-versions, for inputs in any of the format's layouts:
// each input is run twice, as it is by default (up to the backgrounds) and with
// --everything (every section to the file's end), and both runs keep the same promises.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>

#include "allocation_watch.h"
#include "checks.h"
#include "run/extraction_run.h"
#include "reading/header_check.h"
#include "operation_recorder.h"
#include "scratch.h"
#include "common/texts.h"
#include "writer_calls.h"

namespace korvane::hostile {
namespace {

constexpr char kProjectName[] = "gra.gmk";

RunFolders& Folders() {
  static RunFolders folders("versions", kProjectName);
  return folders;
}

// Every entry under `folder`, by path, with 'd' for folders, 'f' for files, '?' otherwise.
void Entries(const std::string& folder, std::vector<std::pair<std::string, char>>& found) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    ::lstat(path.c_str(), &info);
    const char type = S_ISDIR(info.st_mode) ? 'd' : S_ISREG(info.st_mode) ? 'f' : '?';
    found.emplace_back(path, type);
    if (type == 'd') Entries(path, found);
  }
  ::closedir(dir);
}

// The promises of one run, with or without --everything.
Findings CheckRun(std::string_view project, bool everything) {
  RunFolders& folders = Folders();
  Findings findings;
  const WatchedRun run = RunWatched(folders, project, AcceptedVersions::All, everything);
  const RunResult& result = run.result;
  if (run.descriptor_left_open) findings.push_back("a file descriptor was left open");
  if (result.outcome == RunOutcome::UnexpectedError) findings.push_back("an unexpected error box");

  // Every item the walk stored is one file request, and every request was counted, but
  // one whose streamed bytes ended the walk before they were all read (no file, no count).
  const auto& calls = WriterCalls();
  const std::int64_t counted = result.walk.written + result.walk.not_written;
  const auto asked = std::count_if(calls.begin(), calls.end(), [](const WriterCall& call) {
    return call.result.failure != WriteFailure::NotRead;
  });
  if (counted != asked) {
    findings.push_back(std::to_string(asked) + " files asked for, " + std::to_string(counted) +
                       " counted");
  }
  // The bar never runs backwards or beyond its maximum.
  std::int64_t maximum = 0, last = 0;
  for (const Operation& op : run.operations) {
    if (op.kind == Operation::Kind::SetProgressMaximum) maximum = op.value;
    if (op.kind == Operation::Kind::SetProgressMinimum) last = 0;
    if (op.kind == Operation::Kind::SetProgressPosition) {
      if (op.value < last || op.value > maximum) {
        findings.push_back("bar position " + std::to_string(op.value) + " after " +
                           std::to_string(last) + " with maximum " + std::to_string(maximum));
      }
      last = op.value;
    }
  }
  // Memory: the project file's size plus 16 MiB, whatever its items inflate to (8.x items
  // are streamed into their files, never held whole).
  if (AllocationWatch::Available() &&
      run.largest_allocation > project.size() + (std::size_t{16} << 20)) {
    findings.push_back("an allocation of " + std::to_string(run.largest_allocation) +
                       " bytes for a project of " + std::to_string(project.size()));
  }
  // Nothing outside the resource folder, nothing but folders and files in it, and no more
  // bytes in it than one deflate layer gives the file, and 16 MiB.
  std::vector<std::pair<std::string, char>> entries;
  Entries(folders.output, entries);
  std::uint64_t bytes_written = 0;
  for (const auto& [path, type] : entries) {
    if (type == 'f') bytes_written += FileBytes(path).size();
  }
  if (bytes_written > 1032 * project.size() + (std::uint64_t{16} << 20)) {
    findings.push_back("the run wrote " + std::to_string(bytes_written) +
                       " bytes from a project of " + std::to_string(project.size()));
  }
  for (const auto& [path, type] : entries) {
    if (path != folders.resource && path.rfind(folders.resource + "/", 0) != 0) {
      findings.push_back("the run left " + path + " outside the resource folder");
    } else if (type == '?') {
      findings.push_back(path + " is neither a file nor a folder");
    }
  }
  // Every file made holds what the last writer call at its path should have left: 8.x
  // images a BMP of exactly their pixels, or nothing when the pixels do not fill their size;
  // with --everything, code decoded into UTF-8 and JSON documents that parse (WrongFile).
  std::map<std::string, const WriterCall*> last_call;
  for (const auto& call : calls) {
    if (call.result.written() || call.result.failure == WriteFailure::Damaged) {
      last_call[call.path] = &call;
    }
  }
  for (const auto& [path, call] : last_call) {
    if (path.size() - path.rfind('/') - 1 > NAME_MAX) continue;  // refused by the file system
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      findings.push_back("no file at " + path + " although its writer call made it");
      continue;
    }
    const std::string wrong = WrongFile(*call, FileBytes(path));
    if (!wrong.empty()) findings.push_back(path + " " + wrong);
  }
  RemoveTree(folders.resource);
  ClearWriterCalls();
  return findings;
}

}  // namespace

Findings CheckAllVersionsRun(std::string_view project) {
  Findings findings = CheckRun(project, false);
  for (const std::string& finding : CheckRun(project, true)) {
    findings.push_back("with --everything: " + finding);
  }
  return findings;
}

}  // namespace korvane::hostile
