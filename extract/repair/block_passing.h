#pragma once

// 8.x stores every entry in a compressed block of its own, its stored length before it: a
// block whose stream cannot be inflated (a byte changed inside it) need not end the reading,
// since the length says where the next one begins. ReadPassingDamagedBlocks reads the
// project as ReadProjectModel does, and while the reading stops inside an entry's block, it
// reads again a copy in memory in which that block, kept at its length, holds a deleted slot:
// the entry is lost, and the entries and sections after it are read. The file itself is
// only read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "project_file/model_reader.h"

namespace korvane::repair {

// An entry whose block could not be read, passed over as a deleted slot.
struct PassedBlock {
  project_file::Part part = project_file::Part::End;
  std::int32_t index = -1;
  std::int64_t offset = 0;  // the file offset of the block's length
  std::string cause;        // why its reading failed
  std::string name;         // its name, when the stream inflates as far as that
};

struct PassingReading {
  project_file::ModelReading reading;
  std::vector<PassedBlock> passed;
};

// At most this many blocks are passed over; each costs one more reading of the file.
inline constexpr int kMostPassedBlocks = 64;

PassingReading ReadPassingDamagedBlocks(const std::string& path);

// `bytes` read as a project file by ReadProjectModel, from an unnamed file in memory (a
// memfd, through its /proc path); nullopt when no such file can be had.
std::optional<project_file::ModelReading> ReadFromMemory(const project_file::Bytes& bytes);

}  // namespace korvane::repair
