#pragma once

// A whole project file read to its end: the media up to the backgrounds passed over by the
// layouts' own walk (nothing stored, nothing decoded), then every later section through
// the section readers. For tools and tests that prove the layouts on real files; the
// extraction does not call it.

#include <cstdint>
#include <string>

#include "sections/section_items.h"

namespace korvane::sections {

struct ProjectEnd {
  std::int32_t version = 0;
  std::int64_t end = 0;   // the file offset after the resource tree
  std::int64_t size = 0;  // the file's size
  // 0 when the reading ended exactly at the file's last byte.
  std::int64_t BytesLeftOver() const { return size - end; }
};

// Reads the sections after the backgrounds from `file`, which the layouts' walk of the
// project at `path` has just left after the last background, in the layout of `version`
// (701: through the decoding layer, its seed read again from the header).
void ReadSectionsAfterWalk(const std::string& path, FileReader& file, std::int32_t version,
                           SectionItems& items);

// Reads the project at `path` (any version 500 to 810) and hands the sections after the
// backgrounds to `items`. Failures are the exceptions of the walk and the section readers;
// a file whose signature or version is not a project's is a WalkFailure (Layout).
ProjectEnd ReadWholeProject(const std::string& path, SectionItems& items);

}  // namespace korvane::sections
