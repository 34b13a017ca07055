/*
 * Runs one repair for the command line and turns its result into log lines, messages and an exit
 * status. RepairFromCommandLine builds the request, hands RepairProject a callback that prints the
 * log, and afterwards picks a message by outcome. A failure of standard output, noted by that
 * callback, outranks the outcome. RepairStatusOf and RepairEndingOf map the same result to a
 * number and to a short phrase without printing anything.
 */
#include "repair_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/texts.h"
#include "exit_status.h"
#include "json.h"
#include "outcome_text.h"
#include "terminal_text.h"

namespace korvane::cli {
namespace {

using repair::RepairOutcome;

// "korvane-cli: FILE: TEXT (CAUSE)", as every message of korvane-cli reads.
void SayAbout(const std::string& file, const std::string& text, const std::string& cause = "") {
  // Buffered log lines go out first, so that they stand before the message where both streams
  // meet. The lock then keeps the pieces of the message together when other threads write to
  // stderr; stdio locks are recursive, so the calls inside can take it again.
  std::fflush(stdout);
  ::flockfile(stderr);
  std::fputs("korvane-cli: ", stderr);
  PutShown(stderr, file);
  std::fputs(": ", stderr);
  PutShown(stderr, text);
  if (!cause.empty()) {
    std::fputs(" (", stderr);
    PutShown(stderr, cause);
    std::fputc(')', stderr);
  }
  std::fputc('\n', stderr);
  ::funlockfile(stderr);
}

const char* HeaderText(HeaderCheck check) {
  switch (check) {
    case HeaderCheck::Unreadable: return texts::kUnreadable;
    case HeaderCheck::NotAProject: return texts::kNotAProject;
    default: return texts::kUnsupportedVersion;
  }
}

// The reason without the log's "Nie naprawiono: " or "   Nie zapisano: " around it.
std::string Bare(const std::string& reason) {
  // Only a prefix at the very start and one final full stop are cut, so the text fits inside a
  // longer message: "Disk full." becomes "Disk full".
  std::string text = reason;
  const std::string written = texts::kLineNotWrittenBefore;
  if (text.rfind(written, 0) == 0) text = text.substr(written.size());
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

int RepairStatusOf(const repair::RepairResult& result) {
  switch (result.outcome) {
    case RepairOutcome::Whole: return kWalkCompleted;
    case RepairOutcome::Repaired: return kWalkCutShort;
    case RepairOutcome::HeaderRejected:
    case RepairOutcome::NotRepairable: return kHeaderRejected;
    case RepairOutcome::FolderMissing: return kOutputFolderMissing;
    case RepairOutcome::NotWritten: return kNotAllWritten;
    case RepairOutcome::Unexpected: return kUnexpectedError;
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn of an outcome left out.
  return kUnexpectedError;
}

std::string RepairEndingOf(const repair::RepairResult& result) {
  switch (result.outcome) {
    case RepairOutcome::Whole: return "written back whole";
    case RepairOutcome::Repaired: return "repaired";
    case RepairOutcome::HeaderRejected: return "not read";
    case RepairOutcome::NotRepairable: return "not repaired: " + Bare(result.reason);
    case RepairOutcome::FolderMissing: return "no folder";
    case RepairOutcome::NotWritten: return "not written: " + Bare(result.reason);
    case RepairOutcome::Unexpected: return "unexpected error: " + result.reason;
  }
  return "";
}

int RepairFromCommandLine(const CommandLine& line, const std::atomic<bool>& stop) {
  repair::RepairRequest request = repair::RequestFor(line.project, line.new_file);
  request.force = line.force;
  request.accepted = line.all_versions ? AcceptedVersions::All : AcceptedVersions::Gm6Only;
  // Only the address is kept in the request, so the flag must outlive the repair.
  request.stop = &stop;
  int output_error = 0;
  const auto log = [&](const std::string& text) {
    if (line.quiet || output_error != 0) return;
    // Cleared so that an older error number is not taken for the cause; a failure that sets none
    // counts as EIO.
    errno = 0;
    const bool written =
        line.events ? std::fputs(("{\"op\":\"log.add\",\"text\":" + JsonString(text) + "}\n").c_str(),
                                 stdout) >= 0
                    : PutShown(stdout, text) && std::fputc('\n', stdout) != EOF;
    // Flushing after each line brings a failed write to light at that line. The first error is
    // kept, and later lines are dropped.
    if (!written || std::fflush(stdout) != 0) output_error = errno ? errno : EIO;
  };
  const repair::RepairResult result = repair::RepairProject(request, log);
  if (output_error != 0) {
    std::fprintf(stderr, "korvane-cli: %s; stopped\n", OutputErrorText(output_error).c_str());
    return kOutputFailed;
  }
  switch (result.outcome) {
    case RepairOutcome::Whole:
    case RepairOutcome::Repaired:
      if (!line.events) {
        std::fputs(kSavedIn, stderr);
        PutShown(stderr, line.new_file);
        std::fputc('\n', stderr);
      }
      break;
    case RepairOutcome::HeaderRejected:
      SayAbout(line.project, HeaderText(result.header.outcome),
               HeaderCause(result.header, line.all_versions));
      break;
    case RepairOutcome::FolderMissing:
      SayAbout(request.folder,
               texts::kOutputFolderBefore + request.folder + texts::kOutputFolderAfter,
               std::strerror(result.error));
      break;
    case RepairOutcome::NotRepairable: SayAbout(line.project, Bare(result.reason)); break;
    case RepairOutcome::NotWritten:
      // Two files can fail here: once the project is written, the message names the report beside
      // it, otherwise the new file itself.
      SayAbout(result.project_written ? line.new_file + texts::kRepairReportSuffix : line.new_file,
               Bare(result.reason));
      break;
    case RepairOutcome::Unexpected: SayAbout(line.project, result.reason); break;
  }
  return RepairStatusOf(result);
}

}  // namespace korvane::cli
