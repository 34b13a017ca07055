#pragma once

// Damaged projects of every version for the tests of --repair: a project with every section
// filled (CompleteProject with CompleteSections), then damaged in one of the ways a real
// file is: cut short inside a part, a compressed image or sound that does not inflate, a
// length that no file can hold, an 8.x block whose stream holds bytes after its fields or
// ends with a wrong checksum, bytes after the resource tree.

#include <cstdint>
#include <string>
#include <vector>

#include "gm6_fixture.h"

namespace korvane::fixture {

enum class Damage {
  None,
  CutInside,          // the file ends 2 bytes before the mark `where` (inside what ends there)
  CutHalfway,         // the file ends halfway between `where` and the mark before it (the
                      // last one at a lower offset)
  ByteLate,           // the byte three quarters of the way there has its bits turned over
  DamagedSubimage,    // up to 7.0: the first sprite's second subimage does not inflate
  DamagedSound,       // up to 7.0: the sound's data does not inflate
  DamagedLoadingImage,  // the loading image does not inflate (8.x: inside the settings block)
  DamagedSettingsBlock,  // 8.x: the settings' own block does not inflate (its zlib header is
                         // wrong), its stored length whole
  ImpossibleLength,   // the length at `where` (a SectionFaults key, or "sprite[0].slot[0]")
                      // claims more bytes than the file holds
  BlockTail,          // 8.x: the block `where` inflates to bytes after its fields
  WrongChecksum,      // 8.x: the block `where` ends with an Adler-32 that does not match
  NoChecksum,         // 8.x: the block `where` stops before its Adler-32
  BytesAfterTree,     // a few bytes after the resource tree
  TreeNamesMissing,   // the tree names a sprite (index 5, under Sprites) and a script (index
                      // 7, in the group "movement" beside scr_move) that do not exist
};

// The project every damage starts from; in 8.x its first sprite and background are of
// 16 x 16 pixels.
Project FullProject(std::int32_t version);

struct DamagedFile {
  Bytes bytes;
  std::vector<Mark> marks;  // of the undamaged file
};

// FullProject(version) damaged as `damage` says. Throws std::out_of_range for a mark that
// does not exist.
DamagedFile MakeDamaged(std::int32_t version, Damage damage, const std::string& where = "");

}  // namespace korvane::fixture
