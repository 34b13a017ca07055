#pragma once

// korvane-cli --repair: reads a project whole as far as it can be read (ReadProjectModel),
// repairs what was read (salvage.h), writes it as a project of its version and the JSON
// report beside it (repair_report.h). The written bytes are first read back from memory
// and must read whole to their last byte; only then is anything put in place, through the
// output folder's writer (writing/output_folder.h): each file complete or absent, made
// under a temporary name and renamed into place, never through a link planted at its
// name. An existing file at either name is replaced only when `force` is set, and the
// project read is never the file written.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/file_output.h"
#include "reading/header_check.h"
#include "repair/salvage.h"

namespace korvane::repair {

enum class RepairOutcome {
  Whole,          // read whole and written back as it was
  Repaired,       // damaged: repaired and written
  HeaderRejected, // not a project, unreadable, or a version not accepted (`header`)
  NotRepairable,  // read too little to write a project (`reason`)
  FolderMissing,  // the folder of the file to write does not exist (`error`)
  NotWritten,     // a file could not be written (`reason`; `failure` when the writer said)
  Unexpected,     // anything else (`reason`)
};

struct RepairRequest {
  std::string project;
  // Where the repaired project goes: a folder (which must exist) and a name in it; the
  // report goes beside it as NAME + texts::kRepairReportSuffix.
  std::string folder;
  std::string name;
  bool force = false;
  AcceptedVersions accepted = AcceptedVersions::Gm6Only;
  const std::atomic<bool>* stop = nullptr;
};

struct RepairResult {
  RepairOutcome outcome = RepairOutcome::Unexpected;
  HeaderReport header;
  std::string reason;
  int error = 0;
  WriteResult failure;
  std::optional<Salvage> salvage;
  bool project_written = false;
  bool report_written = false;
};

// The folder and name of a path given on the command line ("a/b.gm6": "a", "b.gm6";
// "b.gm6": ".", "b.gm6").
RepairRequest RequestFor(const std::string& project, const std::string& new_file);

// Runs the repair. Every line of the log goes to `log` as it is made: the heading, the
// repairs, then what was written or why nothing was. Never throws.
RepairResult RepairProject(const RepairRequest& request,
                           const std::function<void(const std::string&)>& log) noexcept;

}  // namespace korvane::repair
