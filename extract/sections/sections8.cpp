// Versions 800 and 810: the sections of entries (paths, scripts, fonts, time lines, objects,
// rooms, include files) hold each entry in a compressed block of its own, opened by the
// time of its last change after its name; the game information is one block. Every block
// is read as a stream through one InflatingReader, as the walk reads the media's, and to
// its very last byte. The rest is loose in the file.

#include "common/format_versions.h"
#include "reading/reader_layers.h"
#include "sections/section_readers.h"
#include "sections/section_versions.h"
#include "sections/sections.h"

namespace korvane::sections {

void ReadSections8(ProjectReader& in, std::int32_t version, SectionItems& items) {
  namespace v = versions;
  const FormatVersion& row = RequireVersion(version);
  InflatingReader blocks(in);
  detail::Reading r{in, items, &blocks};
  detail::Paths(r, v::kSection8);
  detail::Scripts(r, v::kSection8, v::kScript8);
  detail::Fonts(r, v::kSection8, v::kFont8);
  detail::Timelines(r, v::kSection8);
  detail::Objects(r, v::kSection8);
  detail::Rooms(r, v::kSection8);
  detail::LastIds(r);
  detail::IncludeFiles(r, v::kSection8);
  detail::ExtensionPackages(r);
  detail::GameInformation8(r);
  detail::LibraryCreationCode(r);
  detail::RoomOrder(r, row.room_order_version);
  detail::ResourceTree(r, row.tree_roots, row.tree_twelfth_if_more);
}

std::int64_t BytesAfter(const FileReader& file) { return file.Size() - file.Position(); }

}  // namespace korvane::sections
