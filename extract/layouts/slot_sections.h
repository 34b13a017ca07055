#pragma once

// The parts that versions up to 7 share: images in slots (a marker, then a zlib block
// holding a whole .bmp unless the marker is -1).

#include <cstdint>

#include "layouts/fields.h"
#include "layouts/walk_items.h"
#include "reading/project_reader.h"

namespace korvane::slots {

// From the loading-bar mode to the loading image's block inclusive.
void Loading(ProjectReader& in, WalkItems& items);

// A section's entries as they stand in the file up to 7.x: a count, then each entry behind
// a flag that says whether it is there; `read_entry` reads a present one. The progress bar
// moves on after each entry, present or not.
template <typename ReadEntry>
void ForEachEntry(ProjectReader& in, WalkItems& items, ReadEntry read_entry) {
  for (std::int32_t entries = in.ReadInt32(), i = 0; i < entries; ++i) {
    items.EntrySlot(i);
    if (in.ReadInt32() != 0) read_entry();
    items.SetProgress(in);
  }
}

// Which fields a sprite or background entry holds between its name and its slots: 5.x's
// (entry version 400) or 6.x's and 7.x's (542 for sprites, 543 for backgrounds).
enum class EntryFields { k5, k6 };

// From the sprites' section version to the last sprite entry.
void Sprites(ProjectReader& in, WalkItems& items, EntryFields layout);
// The same for backgrounds; the has-image flag is read as a count of slots.
void Backgrounds(ProjectReader& in, WalkItems& items, EntryFields layout);

}  // namespace korvane::slots
