#pragma once

// The sections after the backgrounds, read to the end of the project file, one function
// per layout family. Each starts where the layouts' walk (layouts/layouts.h) ends, right
// after the last background entry, reads every section in its family's order to the end
// of the resource tree and hands every entry to `items` one at a time (section_items.h).
//
// Every failure is a WalkFailure at the field read last: a file cut short ends the reading
// with CutShort, as the walk's; a negative length with Damaged; bytes that do not follow the
// layout with Layout; a structure no known file holds with NotEstablished. A length is
// checked against what can follow before memory is obtained for it.

#include <cstdint>

#include "reading/project_reader.h"
#include "sections/section_items.h"

namespace korvane::sections {

// 500, 510, 530: paths, scripts, data files, time lines, objects, rooms, last ids, game
// information, library creation code, room order, the tree's 11 roots.
void ReadSections5(ProjectReader& in, std::int32_t version, SectionItems& items);
// 600 and 701 (`in` for 701 being the decoding layer the walk reads through): as 5.x with
// fonts for the data files; 701 adds include files and extension packages after the last
// ids, and its tree has 12 roots (a 600 tree 11, or 12 when the file holds a twelfth).
void ReadSections6(ProjectReader& in, std::int32_t version, SectionItems& items);
// 800 and 810: as 701, every entry of a section of entries (and the game information) in a
// compressed block of its own, read as a stream through one InflatingReader over `in` and
// read to its very last byte.
void ReadSections8(ProjectReader& in, std::int32_t version, SectionItems& items);

// How many bytes of the file lie after `file`'s position: 0 when a reading that ends there
// ended exactly at the file's last byte.
std::int64_t BytesAfter(const FileReader& file);

}  // namespace korvane::sections
