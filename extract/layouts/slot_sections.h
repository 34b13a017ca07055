#pragma once

// The parts that versions up to 7 share: images in slots (a marker, then a zlib block
// holding a whole .bmp unless the marker is -1).

#include <cstdint>

#include "layouts/walk_items.h"
#include "project_reader.h"

namespace korvane::slots {

// From the loading-bar mode to the loading image's block inclusive.
void Loading(ProjectReader& in, WalkItems& items);
// From the sprites' section version to the last sprite entry; `fields` is the width from
// an entry's version to its subimage count.
void Sprites(ProjectReader& in, WalkItems& items, std::int64_t fields);
// The same for backgrounds; the has-image flag is read as a count of slots.
void Backgrounds(ProjectReader& in, WalkItems& items, std::int64_t fields);

}  // namespace korvane::slots
