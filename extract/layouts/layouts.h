#pragma once

// One walk per layout family. Each starts with `in` just after the signature and the
// version (offset 8) and ends after the last background entry; a failure to read leaves it
// as an exception (a WalkFailure, or std::bad_alloc), which ends the walk.

#include <cstdint>

#include "layouts/walk_items.h"
#include "reading/project_reader.h"

namespace korvane {

// 500, 510, 530.
void WalkLayout5(ProjectReader& in, std::int32_t version, WalkItems& items);
// 600 and 701 (701 read through the decoding layer from the game id's second byte on).
void WalkLayout6(ProjectReader& in, std::int32_t version, WalkItems& items);
// 800, 810: settings and entries in compressed blocks, read as streams.
void WalkLayout8(ProjectReader& in, std::int32_t version, WalkItems& items);

}  // namespace korvane
