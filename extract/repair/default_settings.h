#pragma once

// The game settings a repair writes in place of 8.x settings whose block could not be read:
// the values a new project of that version holds (the most common ones of the known 8.0
// and 8.1 files), so that the repaired project opens as a sane game. What the lost block
// held of the user's own (the icon, the loading images, the author, the version
// information) is not known and is written empty, the icon as a blank one of 16 x 16.
// docs/repair.md lists the values.

#include <cstdint>

#include "common/format_versions.h"
#include "project_file/project_model.h"

namespace korvane::repair {

// The settings of a new project of `row`'s version (8.x), stored as settings version
// `settings_version` (the int before the block, which was read).
project_file::Settings DefaultSettings8(const FormatVersion& row, std::int32_t settings_version);

}  // namespace korvane::repair
