// The promises of --repair on arbitrary project bytes of any version: the repaired file
// reads whole, a second repair of it changes nothing, and a repair that writes nothing
// leaves nothing.

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "allocation_watch.h"
#include "checks.h"
#include "common/texts.h"
#include "project_file/model_reader.h"
#include "repair/repair_run.h"
#include "scratch.h"

namespace korvane::hostile {
namespace {

constexpr char kProjectName[] = "gra.gmk";
// Differs from the project's name, and both repairs use it, so each result is found under the same
// name in its own folder.
constexpr char kRepairedName[] = "naprawiony.gmk";

RunFolders& Folders() {
  static RunFolders folders("repair", kProjectName);
  return folders;
}

// Used for the first repair and for the repair of its result, so the two runs differ only in
// project and folder.
repair::RepairResult RepairInto(const std::string& project, const std::string& folder) {
  repair::RepairRequest request;
  request.project = project;
  request.folder = folder;
  request.name = kRepairedName;
  request.force = true;
  request.accepted = AcceptedVersions::All;
  return repair::RepairProject(request, [](const std::string&) {});
}

}  // namespace

Findings CheckRepair(std::string_view project) {
  RunFolders& folders = Folders();
  Findings findings;
  // Clears what an earlier input may have left, since the early return for an unwritten repair
  // does not. It has to come before the mkdir for the run to start with an empty folder.
  RemoveTree(folders.output);
  PutFile(folders.project, project);
  ::mkdir(folders.output.c_str(), 0777);
  // Taken once the inputs are in place, so that a difference afterwards comes from the repair.
  const std::set<int> descriptors = OpenDescriptors();
  const std::string repaired = folders.output + "/" + kRepairedName;
  const std::string report = repaired + texts::kRepairReportSuffix;

  repair::RepairResult result;
  std::size_t largest = 0;
  {
    const WatchedScope watched;
    result = RepairInto(folders.project, folders.output);
    // Read before the checks below load whole files into memory, which are not the repair's own
    // cost.
    largest = AllocationWatch::Largest();
  }
  if (OpenDescriptors() != descriptors) findings.push_back("a file descriptor was left open");
  if (FileBytes(folders.project) != project) findings.push_back("the project file was changed");
  // Memory: the model holds the file, a block laid out again at most what the readers
  // inflate (16 MiB), and the new file about the size of the old.
  if (AllocationWatch::Available() && largest > 2 * project.size() + (std::size_t{16} << 20)) {
    findings.push_back("an allocation of " + std::to_string(largest) + " bytes for a project of " +
                       std::to_string(project.size()));
  }
  // Listed before the second repair's folder is made inside this one, which would otherwise count
  // as an entry.
  const auto tree = ListTree(folders.output, false);
  // Only these two outcomes promise a file; after any other the folder must still be empty.
  const bool written =
      result.outcome == repair::RepairOutcome::Whole || result.outcome == repair::RepairOutcome::Repaired;
  if (result.outcome == repair::RepairOutcome::Unexpected) {
    findings.push_back("an unexpected error: " + result.reason);
  } else if (result.outcome == repair::RepairOutcome::NotWritten) {
    findings.push_back("not written into an empty folder: " + result.reason);
  }
  if (!written) {
    if (!tree.empty()) findings.push_back("a repair that wrote nothing left " + tree.begin()->first);
    return findings;
  }
  // The two are the repaired file and its report, which lies beside it under the same name plus a
  // suffix.
  if (tree.size() != 2) findings.push_back(std::to_string(tree.size()) + " entries in the folder, not 2");
  const std::string bytes = FileBytes(repaired);
  // Only a Whole outcome is held to the original bytes; a Repaired one may differ from them.
  if (result.outcome == repair::RepairOutcome::Whole && bytes != project) {
    findings.push_back("a whole project not written back byte for byte");
  }
  // A report that is not JSON becomes a finding, and the checks on the repaired file still run.
  try {
    const auto parsed = nlohmann::json::parse(FileBytes(report));
    if (parsed["untouched"] != (result.outcome == repair::RepairOutcome::Whole)) {
      findings.push_back("the report's untouched is not the outcome's");
    }
  } catch (const std::exception& e) {
    findings.push_back(std::string("the report does not parse: ") + e.what());
  }
  // Reads the result back with the model reader, independently of the outcome the repair claimed.
  const project_file::ModelReading again = project_file::ReadProjectModel(repaired);
  if (!again.stop.whole) {
    findings.push_back(std::string("the repaired file stops in ") +
                       project_file::PartName(again.stop.part) + " at " +
                       std::to_string(again.stop.offset));
  }
  // A second repair finds nothing to mend and writes the same bytes.
  const std::string second_folder = folders.output + "/again";
  ::mkdir(second_folder.c_str(), 0777);
  // Takes the first result as its project and writes to a subfolder, so the first file stays in
  // place as input.
  const repair::RepairResult second = RepairInto(repaired, second_folder);
  // Repaired is not enough here: it would mean that the first pass left something to mend.
  if (second.outcome != repair::RepairOutcome::Whole) {
    findings.push_back("the repaired file repaired again: " + second.reason + " (outcome " +
                       std::to_string(static_cast<int>(second.outcome)) + ")");
  } else if (FileBytes(second_folder + "/" + kRepairedName) != bytes) {
    findings.push_back("the repaired file repaired again is not the same bytes");
  }
  // Also removes the second repair's folder, which lies inside this one.
  RemoveTree(folders.output);
  return findings;
}

}  // namespace korvane::hostile
