#pragma once

// What a repair tells: the log's lines (texts.h, "Naprawiono: ...") and the JSON report
// written beside the repaired file (NEW_FILE.naprawa.json): the version, where the damaged
// file was cut and why, every entry kept and every content emptied, the parts written
// empty, the tree, the room order and the last ids as changed.

#include <cstdint>
#include <string>
#include <vector>

#include "project_file/model_reader.h"
#include "repair/salvage.h"

namespace korvane::repair {

// The part as the log names it ("sprity").
const char* PartText(project_file::Part part);

// One line for each change, in file order; none for an untouched model.
std::vector<std::string> RepairLines(const Salvage& salvage);

// The report's JSON text (UTF-8, ending with a newline). `reading` is the repaired model
// with the stop of the damaged file's reading; names are decoded from the version's code
// page.
std::string RepairReportJson(const Salvage& salvage, const project_file::ModelReading& reading,
                             const std::string& project, const std::string& new_file);

}  // namespace korvane::repair
