#pragma once

// --everything: the objects' names, kept from where each is read for the collision events
// that name an object by its index, which may come much later. They go into an unnamed
// scratch file of the output (counted against the run's write budget like any file) and
// are read back one at a time when an event asks, so that memory holds one small record
// per object, never the names: a project of a thousand objects named a mebibyte each
// costs its records. An output that keeps no files at all (one of tests) holds them in
// memory instead; where the folder can take no scratch file, no name is kept.
//
// The walk keeps a name's first kLongestObjectName bytes as stored, as the names read
// ahead are kept (object_names.h). A name that finds no room in the scratch file is not
// kept: the event then names the object as one whose name is not known.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_output.h"

namespace korvane {

class KeptNames {
 public:
  KeptNames(ResourceOutput& output, Subfolder folder) : output_(output), folder_(folder) {}

  // Keeps `name` for `index` (a negative one is never kept), in place of any kept before.
  void Keep(std::int32_t index, std::string_view name);
  // Whether a name that is not empty is kept for `index`.
  bool Has(std::int32_t index) const;
  // The name kept for `index`; nothing when none (or an empty one) is, or it cannot be
  // read back.
  std::optional<std::string> Get(std::int32_t index) const;

 private:
  struct Record {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
  };

  ResourceOutput& output_;
  Subfolder folder_;
  std::vector<Record> records_;  // by index
  std::unique_ptr<ScratchFile> scratch_;
  bool opened_ = false;
  bool broken_ = false;  // a write into the scratch file failed: nothing more is kept
  std::string memory_;  // the names, where the output keeps no scratch files
  std::uint64_t size_ = 0;
};

}  // namespace korvane
