#pragma once

// Reads a project file whole into a ProjectModel (project_model.h), every version 500 to
// 810: the header, the settings, the media and every later section through the section
// readers, each compressed block kept as its stored bytes. The reading follows the walk's
// rules and bounds (a length is checked against what can follow before memory is had for
// it); it never stops at a zlib block of content (an image, a sound, a data file) whose
// stream is damaged: the block is kept as stored and marked (`ZlibBlock::inflates` false).
//
// A fault inside 8.x's settings block, which its stored length lets the reading pass, loses
// only the settings (`ReadStop::settings_lost`).
//
// Any other fault ends the reading: the model then holds everything read before it, the
// entry being read marked `whole` false with the fields read so far, and `stop` says where
// and why (the part, the entry, the offset and the WalkFailure). Parts after it are left
// unread (`read` false).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/walk_failure.h"
#include "project_file/project_model.h"
#include "sections/section_entries.h"

namespace korvane::project_file {

// The parts of a project in file order (a version stores a subset).
enum class Part {
  Header,
  Settings,
  Triggers,   // 8.x
  Constants,  // 8.x
  Sounds,
  Sprites,
  Backgrounds,
  Paths,
  Scripts,
  DataFiles,  // 5.x
  Fonts,
  Timelines,
  Objects,
  Rooms,
  LastIds,
  IncludeFiles,       // 701, 8.x
  ExtensionPackages,  // 701, 8.x
  GameInformation,
  LibraryCreationCode,
  RoomOrder,
  ResourceTree,
  End,  // after the tree: the file's last byte
};

// "sprites", "resource tree": for messages and reports.
const char* PartName(Part part);

// An 8.x entry whose block held more than its fields, or whose stream was damaged after
// them: its fields were read whole and the reading went on.
struct DamagedBlockAt {
  Part part = Part::End;
  std::int32_t index = 0;
  sections::BlockEnding ending = sections::BlockEnding::Exact;
};

// Where the reading ended and why.
struct ReadStop {
  // Read to exactly the file's last byte without a failure.
  bool whole = false;
  // The part and the entry (its index in its section; -1 outside an entry) being read when
  // the reading stopped; Part::End when it read the whole tree.
  Part part = Part::End;
  std::int32_t entry = -1;
  // The file offset of the field read last (the failure's offset); the end of the tree
  // when the reading did not fail.
  std::int64_t offset = 0;
  // The failure that ended the reading; empty when the tree was read to its end (then
  // `offset` < `size` means bytes follow the tree).
  std::optional<WalkFailure> failure;
  std::int64_t size = 0;  // the file's size
  // 8.x: the file offset of the length of the block the reading stopped in (an entry's,
  // the settings', a trigger's, the game information's), whose stored length says where the
  // next one begins; -1 when it stopped outside a block.
  std::int64_t block_start = -1;
  std::vector<DamagedBlockAt> damaged_blocks;
  // 8.x: the settings' block, whole in the file, could not be read (its stream does not
  // inflate, or a field inside it cannot be): the reading went on after it, and the model's
  // settings hold only what was read before the fault. Why, and where.
  std::optional<WalkFailure> settings_lost;
};

struct ModelReading {
  ProjectModel model;
  ReadStop stop;
};

// Reads the project at `path`. Never throws for a fault of the file's (it is in `stop`); a
// file that cannot be opened, or whose signature or version is not a project's, stops at
// the header (`model.row` null for a version without a row).
ModelReading ReadProjectModel(const std::string& path);

}  // namespace korvane::project_file
