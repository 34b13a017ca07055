// Versions 600 and 701: every section loose in the file (701 read through the decoding
// layer). 701 adds the include files and the extension packages after the last ids, a room
// order of version 700 and the extension packages' root to the tree.

#include "common/format_versions.h"
#include "sections/section_readers.h"
#include "sections/section_versions.h"
#include "sections/sections.h"

namespace korvane::sections {

void ReadSections6(ProjectReader& in, std::int32_t version, SectionItems& items) {
  namespace v = versions;
  const FormatVersion& row = RequireVersion(version);
  detail::Reading r{in, items};
  detail::Paths(r, v::kPaths);
  detail::Scripts(r, v::kScripts, v::kScript);
  detail::Fonts(r, v::kFonts, v::kFont);
  detail::Timelines(r, v::kTimelines);
  detail::Objects(r, v::kObjects);
  detail::Rooms(r, v::kRooms);
  detail::LastIds(r);
  if (row.include_files_and_packages) {
    detail::IncludeFiles(r, v::kIncludeFiles);
    detail::ExtensionPackages(r);
  }
  detail::GameInformation6(r);
  detail::LibraryCreationCode(r);
  detail::RoomOrder(r, row.room_order_version);
  detail::ResourceTree(r, row.tree_roots, row.tree_twelfth_if_more);
}

}  // namespace korvane::sections
