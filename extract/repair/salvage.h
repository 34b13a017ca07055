#pragma once

// Turns what ReadProjectModel read of a damaged project into a model that writes as a valid
// project of the same version (project_file/project_writer.h), keeping every entry that was
// read whole:
// - a file cut short (or unreadable past some point): the entries before the fault kept, the
//   entry it fell in kept with what was read of it (or left out), every part after it
//   written present and empty;
// - a compressed image, sound or data file that does not inflate: the entry kept with its
//   name and fields, the content emptied (an image slot with no image, a sound or a data
//   file of no bytes);
// - an 8.x block whose stream held more than its fields, or was damaged after them: laid
//   out again from the fields that were read;
// - the resource tree naming only entries that exist (built anew when it was not read), the
//   room order naming only rooms that exist, the last instance and tile ids no lower than
//   the ids the rooms hold.
// What was changed, and why, is in the Salvage it returns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "project_file/model_reader.h"
#include "project_file/project_model.h"
#include "repair/block_passing.h"

namespace korvane::repair {

// What was emptied in an entry that was kept.
enum class Emptied {
  Image,      // an image slot (a subimage, a background's image, a loading image)
  Sound,      // a sound's data
  DataFile,   // a 5.x data file's content
  Block,      // an 8.x block laid out again from its fields (the bytes after them dropped)
  Entry,      // an 8.x entry whose block could not be inflated: written as a deleted slot
};

struct EmptiedContent {
  project_file::Part part = project_file::Part::End;
  std::int32_t index = -1;  // the entry's index in its section; -1 for the settings
  std::string name;         // the entry's name as stored; empty for the settings
  Emptied what = Emptied::Image;
  std::int32_t slot = -1;   // Image: the subimage; -1 elsewhere
};

// Where the reading of the damaged file ended.
struct CutAt {
  project_file::Part part = project_file::Part::End;
  std::int32_t entry = -1;   // the entry the fault fell in, -1 outside an entry
  std::string entry_name;    // its name, when it was read
  std::int64_t offset = 0;   // the file offset of the field read last
  std::string cause;         // the failure's own words
  std::int32_t kept = 0;     // entries of that part kept, before it
  bool entry_kept = false;   // the entry itself kept, with the fields read before the fault
};

struct LastIdsChange {
  std::int32_t instance_before = 0, instance_after = 0;
  std::int32_t tile_before = 0, tile_after = 0;
  bool was_read = false;
};

// 8.x: the settings' block could not be read; the settings of a new project were written.
struct SettingsLost {
  std::int64_t offset = 0;  // the file offset of the fault inside the block
  std::string cause;        // the failure's own words
  // The loading images read whole before the fault (their own checksums held) were kept,
  // with every field before them.
  bool loading_images_kept = false;
};

struct Salvage {
  // The model needed nothing: an undamaged file, written back as it was.
  bool untouched = true;
  std::optional<CutAt> cut;
  std::optional<SettingsLost> settings_lost;
  // The parts after the cut, written present and empty, in file order.
  std::vector<project_file::Part> emptied_parts;
  std::vector<EmptiedContent> emptied;
  // Bytes after the resource tree that the written file leaves out.
  std::int64_t bytes_after_tree = 0;
  // Nothing was mended, yet the file written differs from the one read, from this byte on:
  // a value the version's layout writes otherwise than the file held it. -1: no such byte.
  std::int64_t written_otherwise_from = -1;
  // The resource tree: built anew (it was not read) or with the resources removed that name
  // no entry.
  bool tree_rebuilt = false;
  std::int32_t tree_nodes_removed = 0;
  std::int32_t room_order_removed = 0;
  bool room_order_rebuilt = false;
  std::optional<LastIdsChange> last_ids;  // when they were changed
};

// The model cannot be repaired: it stopped before its settings were read whole, or its
// version has no row. `reason` in the log's words.
struct Unrepairable {
  std::string reason;
};

// Repairs `reading.model` in place. With `keep_cut_entry`, the entry a cut falls in is kept
// with the fields read before the cut (its content emptied where it is not whole), when its
// name was read; without, it is left out. Returns nullopt and sets `refused` when it cannot.
// `passed` names the 8.x entries whose blocks the reading passed over (block_passing.h):
// they are reported as lost.
std::optional<Salvage> SalvageModel(project_file::ModelReading& reading, bool keep_cut_entry,
                                    const std::vector<PassedBlock>& passed, Unrepairable& refused);

// The tree's and the sections' kinds (docs/project-format.md, "Resource tree").
namespace tree_kinds {
inline constexpr std::int32_t kObjects = 1, kSprites = 2, kSounds = 3, kRooms = 4,
                              kBackgrounds = 6, kScripts = 7, kPaths = 8, kFonts = 9,
                              kGameInformation = 10, kSettings = 11, kTimelines = 12,
                              kExtensionPackages = 13;
inline constexpr std::int32_t kRoot = 1, kGroup = 2, kResource = 3;
}  // namespace tree_kinds

}  // namespace korvane::repair
