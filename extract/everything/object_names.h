#pragma once

// --everything: the names of a project's objects, read ahead of the walk. A collision
// event names the other object by its index, and that object may come later in the file
// than the one whose event it is; the names are read from a second pass over the sections
// up to the end of the objects, once, when such an event first needs one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sections/section_items.h"

namespace korvane {

// Reads the sections again from their start into the items it is given; throws as the
// section readers do. The walk provides it: it knows where the sections begin.
using ReadSectionsAgain = std::function<void(sections::SectionItems&)>;

// Hands `take` the name of every object (its index and its name as stored, at most
// kLongestObjectName bytes of it), as far as `read_again` reads them: up to the end of the
// objects section, or up to where that reading failed (the walk itself will meet the same
// fault and report it). Throws WalkFailure (Stopped) when `stop` is set meanwhile.
using TakeObjectName = std::function<void(std::int32_t index, std::string_view name)>;
void ReadObjectNamesAhead(const ReadSectionsAgain& read_again, const std::atomic<bool>* stop,
                          const TakeObjectName& take);

inline constexpr std::size_t kLongestObjectName = 64 * 1024;

}  // namespace korvane
