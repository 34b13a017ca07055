#pragma once

// The parts that versions up to 7 share: images in slots (a marker, then a zlib block
// holding a whole .bmp unless the marker is -1).

#include <cstdint>

#include "layouts/fields.h"
#include "layouts/walk_items.h"
#include "project_reader.h"

namespace korvane::slots {

// From the loading-bar mode to the loading image's block inclusive.
void Loading(ProjectReader& in, WalkItems& items);
// The fields of an entry from its version up to its slots: their width, and how the
// version's fields give the properties.
template <typename Properties>
struct EntryFields {
  std::int64_t size;
  Properties (*decode)(fields::Cursor fields);
};
inline constexpr std::int64_t kLargestEntryFields = 64;

// From the sprites' section version to the last sprite entry.
void Sprites(ProjectReader& in, WalkItems& items, EntryFields<SpriteProperties> fields);
// The same for backgrounds; the has-image flag is read as a count of slots.
void Backgrounds(ProjectReader& in, WalkItems& items, EntryFields<BackgroundProperties> fields);

}  // namespace korvane::slots
