#pragma once

// The versions every section after the backgrounds and each of its entries store, by the
// layout family (sections/section_versions.h names them; the readers check them): the
// model reader fills the model's sections with them and the writer writes them.

#include <cstdint>

#include "common/format_versions.h"
#include "sections/section_entries.h"
#include "sections/section_versions.h"

namespace korvane::project_file {

inline bool Eight(const FormatVersion& row) { return row.layout == Layout::Layout8; }

// A section's own version as `row`'s files store it.
inline std::int32_t SectionVersionOf(sections::Section section, const FormatVersion& row) {
  namespace v = sections::versions;
  using sections::Section;
  const bool eight = Eight(row);
  switch (section) {
    case Section::Paths: return eight ? v::kSection8 : v::kPaths;
    case Section::Scripts: return eight ? v::kSection8 : v::kScripts;
    case Section::DataFiles: return v::kDataFiles;
    case Section::Fonts: return eight ? v::kSection8 : v::kFonts;
    case Section::Timelines: return eight ? v::kSection8 : v::kTimelines;
    case Section::Objects: return eight ? v::kSection8 : v::kObjects;
    case Section::Rooms: return eight ? v::kSection8 : v::kRooms;
    case Section::IncludeFiles: return eight ? v::kSection8 : v::kIncludeFiles;
    case Section::ExtensionPackages: return v::kExtensionPackages;
    case Section::GameInformation:
      return eight ? v::kGameInformation8
                   : (row.layout == Layout::Layout5 ? v::kGameInformation5 : v::kGameInformation);
    case Section::LibraryCreationCode: return v::kLibraryCreationCode;
    case Section::RoomOrder: return row.room_order_version;
    case Section::ResourceTree: return 0;  // the tree stores no version
  }
  return 0;
}

// The entry version of a script and of a font (8.x changed them); the others keep theirs.
inline std::int32_t ScriptVersionOf(const FormatVersion& row) {
  return Eight(row) ? sections::versions::kScript8 : sections::versions::kScript;
}
inline std::int32_t FontVersionOf(const FormatVersion& row) {
  return Eight(row) ? sections::versions::kFont8 : sections::versions::kFont;
}

}  // namespace korvane::project_file
