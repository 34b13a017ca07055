#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "unique_fd.h"

namespace korvane {

// One output file, created anew (an existing file of that name is emptied) and held with
// an exclusive lock until it is closed.
//
// The file, the folder holding it and the folder above that (an item's subfolder and the
// resource folder) are opened without following a symbolic link, so a link planted in the
// output tree cannot send a write elsewhere; the open then fails like any other file
// creation.
class OutputFile {
 public:
  // Returns an unopened OutputFile when the file cannot be created or locked; an existing
  // file is left unchanged in that case.
  static OutputFile Create(const std::string& path);

  explicit operator bool() const { return static_cast<bool>(fd_); }

  // Writes all of `data`; false when the write fails part-way (a full disk, say).
  bool Write(const std::uint8_t* data, std::size_t count);

 private:
  UniqueFd fd_;
};

}  // namespace korvane
