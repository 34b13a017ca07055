// Versions 500, 510 and 530: every section loose in the file; a data files section where
// later versions have the fonts; rooms of entry version 500 (5.0, 5.1) or 520 (5.3, with
// tiles as later versions store them).

#include "common/format_versions.h"
#include "sections/section_readers.h"
#include "sections/section_versions.h"
#include "sections/sections.h"

namespace korvane::sections {

void ReadSections5(ProjectReader& in, std::int32_t version, SectionItems& items) {
  namespace v = versions;
  const FormatVersion& row = RequireVersion(version);
  detail::Reading r{in, items};
  detail::Paths(r, v::kPaths);
  detail::Scripts(r, v::kScripts, v::kScript);
  detail::DataFiles(r, row.data_files_known);
  detail::Timelines(r, v::kTimelines);
  detail::Objects(r, v::kObjects);
  detail::Rooms5(r);
  detail::LastIds(r);
  detail::GameInformation5(r);
  detail::LibraryCreationCode(r);
  detail::RoomOrder(r, row.room_order_version);
  detail::ResourceTree(r, row.tree_roots, row.tree_twelfth_if_more);
}

}  // namespace korvane::sections
