/*
 * Turns a finished Salvage into two accounts of the same changes: log lines from RepairLines and a
 * JSON document from RepairReportJson. Both only read their input, so the salvage has to be final
 * first; the repair run may still clear `untouched` and set `written_otherwise_from` after
 * comparing the output with the project. The JSON also counts entries in the model, which must
 * therefore still be loaded when it is built. The log leaves out the causes of a cut or of lost
 * settings, which the JSON carries.
 */
#include "repair/repair_report.h"

#include <nlohmann/json.hpp>

#include "common/name_text.h"
#include "common/texts.h"

namespace korvane::repair {
namespace {

using project_file::Part;
using Json = nlohmann::ordered_json;

// These are the values of the report's "emptied" field, apart from the log's wording in
// EmptiedText, so the log text can change without changing the JSON.
const char* EmptiedKey(Emptied what) {
  switch (what) {
    case Emptied::Image: return "image";
    case Emptied::Sound: return "sound";
    case Emptied::DataFile: return "data_file";
    case Emptied::Block: return "block_laid_out_again";
    case Emptied::Entry: return "entry_lost";
  }
  return "";
}

const char* EmptiedText(Emptied what) {
  switch (what) {
    case Emptied::Image: return texts::kRepairEmptiedImage;
    case Emptied::Sound: return texts::kRepairEmptiedSound;
    case Emptied::DataFile: return texts::kRepairEmptiedDataFile;
    case Emptied::Block: return texts::kRepairEmptiedBlock;
    case Emptied::Entry: return texts::kRepairEmptiedEntry;
  }
  return "";
}

// "sprity, wpis 2 (spr_gracz)", or the part alone outside an entry.
std::string EntryText(Part part, std::int32_t index, const std::string& name) {
  // A negative index means that the part as a whole is meant, and the name is then ignored. The
  // name goes in as its stored bytes; only the JSON report decodes names.
  std::string text = PartText(part);
  if (index < 0) return text;
  text += texts::kRepairEntryIndex + std::to_string(index);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

// Deleted slots stay in `slots` with exists 0, so the size of the vector would count too many:
// exists values of 1, 0, 1 give 2.
std::int32_t PresentEntries(const auto& section) {
  std::int32_t count = 0;
  for (const auto& slot : section.slots) count += slot.exists ? 1 : 0;
  return count;
}

}  // namespace

// Wording for the log only; the JSON report names parts through project_file::PartName. A value
// outside the enumerators gives an empty string.
const char* PartText(Part part) {
  switch (part) {
    case Part::Header: return texts::kRepairPartHeader;
    case Part::Settings: return texts::kRepairPartSettings;
    case Part::Triggers: return texts::kRepairPartTriggers;
    case Part::Constants: return texts::kRepairPartConstants;
    case Part::Sounds: return texts::kRepairPartSounds;
    case Part::Sprites: return texts::kRepairPartSprites;
    case Part::Backgrounds: return texts::kRepairPartBackgrounds;
    case Part::Paths: return texts::kRepairPartPaths;
    case Part::Scripts: return texts::kRepairPartScripts;
    case Part::DataFiles: return texts::kRepairPartDataFiles;
    case Part::Fonts: return texts::kRepairPartFonts;
    case Part::Timelines: return texts::kRepairPartTimelines;
    case Part::Objects: return texts::kRepairPartObjects;
    case Part::Rooms: return texts::kRepairPartRooms;
    case Part::LastIds: return texts::kRepairPartLastIds;
    case Part::IncludeFiles: return texts::kRepairPartIncludeFiles;
    case Part::ExtensionPackages: return texts::kRepairPartExtensionPackages;
    case Part::GameInformation: return texts::kRepairPartGameInformation;
    case Part::LibraryCreationCode: return texts::kRepairPartLibraryCreationCode;
    case Part::RoomOrder: return texts::kRepairPartRoomOrder;
    case Part::ResourceTree: return texts::kRepairPartResourceTree;
    case Part::End: return texts::kRepairPartEnd;
  }
  return "";
}

std::vector<std::string> RepairLines(const Salvage& salvage) {
  std::vector<std::string> lines;
  if (salvage.cut) {
    const CutAt& cut = *salvage.cut;
    std::string line = texts::kRepairCutBefore;
    line += PartText(cut.part);
    // A cut outside an entry has a negative index; the line then gives just the part and the
    // offset, without a count of entries kept. Index 0 is a real entry.
    if (cut.entry >= 0) {
      line += texts::kRepairCutEntry + std::to_string(cut.entry);
      if (!cut.entry_name.empty()) line += " (" + cut.entry_name + ")";
    }
    line += texts::kRepairCutOffset + std::to_string(cut.offset);
    if (cut.entry >= 0) line += texts::kRepairCutKeptBefore + std::to_string(cut.kept);
    if (cut.entry_kept) line += texts::kRepairCutEntryKept;
    lines.push_back(line + texts::kRepairCutAfter);
  }
  if (salvage.settings_lost) {
    lines.push_back(texts::kRepairSettingsLostBefore + std::to_string(salvage.settings_lost->offset) +
                    (salvage.settings_lost->loading_images_kept ? texts::kRepairSettingsLostImagesKeptAfter
                                                                : texts::kRepairSettingsLostAfter));
  }
  for (const EmptiedContent& emptied : salvage.emptied) {
    std::string line = texts::kRepairEntryBefore + EntryText(emptied.part, emptied.index, emptied.name);
    // Only sprites have the subimage named by its slot. An emptied image in another part gets the
    // general text, even if its slot is set, though the JSON still gives that slot.
    if (emptied.what == Emptied::Image && emptied.slot >= 0 && emptied.part == Part::Sprites) {
      line += texts::kRepairEmptiedSubimage + std::to_string(emptied.slot) +
              texts::kRepairEmptiedSubimageAfter;
    } else {
      line += EmptiedText(emptied.what);
    }
    lines.push_back(line + texts::kRepairEntryAfter);
  }
  for (const Part part : salvage.emptied_parts) {
    // These two are reported through room_order_rebuilt and tree_rebuilt, so a line here would
    // tell the same change twice. The JSON's "parts_written_empty" does list them.
    if (part == Part::ResourceTree || part == Part::RoomOrder) continue;  // said below
    lines.push_back(texts::kRepairPartEmptyBefore + std::string(PartText(part)) +
                    texts::kRepairPartEmptyAfter);
  }
  if (salvage.last_ids) {
    const LastIdsChange& ids = *salvage.last_ids;
    std::string line = texts::kRepairLastIdsBefore + std::to_string(ids.instance_after);
    // Without a reading of the old ids, the "before" values mean nothing, so only the new ones are
    // told; the JSON gives null for the old ones.
    if (ids.was_read) {
      line += texts::kRepairLastIdsWas + std::to_string(ids.instance_before) +
              texts::kRepairLastIdsWasAfter;
    }
    line += texts::kRepairLastIdsTile + std::to_string(ids.tile_after);
    if (ids.was_read) {
      line += texts::kRepairLastIdsWas + std::to_string(ids.tile_before) +
              texts::kRepairLastIdsWasAfter;
    }
    lines.push_back(line + texts::kRepairLastIdsAfter);
  }
  if (salvage.room_order_rebuilt) lines.push_back(texts::kRepairRoomOrderRebuilt);
  if (salvage.room_order_removed > 0) {
    lines.push_back(texts::kRepairRoomOrderRemovedBefore + std::to_string(salvage.room_order_removed) +
                    texts::kRepairRoomOrderRemovedAfter);
  }
  if (salvage.tree_rebuilt) lines.push_back(texts::kRepairTreeRebuilt);
  if (salvage.tree_nodes_removed > 0) {
    lines.push_back(texts::kRepairTreeRemovedBefore + std::to_string(salvage.tree_nodes_removed) +
                    texts::kRepairTreeRemovedAfter);
  }
  // This is a file offset, where 0 is a real answer (the very first byte differs), so negative
  // stands for "none". The counts around it use 0 for that.
  if (salvage.written_otherwise_from >= 0) {
    lines.push_back(texts::kRepairWrittenOtherwiseBefore +
                    std::to_string(salvage.written_otherwise_from) +
                    texts::kRepairWrittenOtherwiseAfter);
  }
  if (salvage.bytes_after_tree > 0) {
    lines.push_back(texts::kRepairBytesAfterBefore + std::to_string(salvage.bytes_after_tree) +
                    texts::kRepairBytesAfterAfter);
  }
  return lines;
}

std::string RepairReportJson(const Salvage& salvage, const project_file::ModelReading& reading,
                             const std::string& project, const std::string& new_file) {
  const project_file::ProjectModel& model = reading.model;
  // The model has no row when its version was not matched to one; names are then decoded as code
  // page 1250.
  const NameEncoding encoding = model.row ? model.row->names : NameEncoding::Cp1250;
  // dump() throws on a string that is not valid UTF-8, so text from the project, the paths and the
  // causes goes through DecodeName before it enters the report. Entry names use the project's
  // encoding; paths and causes are taken as UTF-8.
  const auto name = [&](const std::string& bytes) { return DecodeName(bytes, encoding); };
  Json report;
  report["kind"] = "repair";
  report["project"] = DecodeName(project, NameEncoding::Utf8);
  report["repaired_file"] = DecodeName(new_file, NameEncoding::Utf8);
  report["format_version"] = model.header.version;
  report["project_size"] = reading.stop.size;
  report["untouched"] = salvage.untouched;
  if (salvage.cut) {
    const CutAt& cut = *salvage.cut;
    // Json() is null, so a missing entry or name keeps its key with a null value. Both branches of
    // each choice are wrapped in Json because the conditional operator needs one common type.
    report["cut"] = {{"part", project_file::PartName(cut.part)},
                     {"entry", cut.entry >= 0 ? Json(cut.entry) : Json()},
                     {"entry_name", cut.entry_name.empty() ? Json() : Json(name(cut.entry_name))},
                     {"offset", cut.offset},
                     {"cause", DecodeName(cut.cause, NameEncoding::Utf8)},
                     {"entries_kept_before", cut.kept},
                     {"entry_kept", cut.entry_kept}};
  } else {
    report["cut"] = nullptr;
  }
  // 8.x settings whose block could not be read, written as a new project's.
  if (salvage.settings_lost) {
    report["settings_lost"] = {{"offset", salvage.settings_lost->offset},
                               {"cause", DecodeName(salvage.settings_lost->cause, NameEncoding::Utf8)},
                               {"written", "new_project_settings"},
                               {"loading_images_kept", salvage.settings_lost->loading_images_kept}};
  } else {
    report["settings_lost"] = nullptr;
  }
  // Starting from an explicit array makes an empty list come out as []; a default Json with
  // nothing pushed would come out as null.
  Json parts = Json::array();
  for (const Part part : salvage.emptied_parts) parts.push_back(project_file::PartName(part));
  report["parts_written_empty"] = std::move(parts);
  Json emptied = Json::array();
  for (const EmptiedContent& entry : salvage.emptied) {
    // Whether the name is null depends on the index, not on the name: an entry with index 3 and no
    // known name gets "", while content outside an entry gets null for both.
    Json item = {{"part", project_file::PartName(entry.part)},
                 {"index", entry.index >= 0 ? Json(entry.index) : Json()},
                 {"name", entry.index >= 0 ? Json(name(entry.name)) : Json()},
                 {"emptied", EmptiedKey(entry.what)}};
    // Unlike index and name, this key is left out altogether when there is no slot.
    if (entry.slot >= 0) item["slot"] = entry.slot;
    emptied.push_back(std::move(item));
  }
  report["emptied"] = std::move(emptied);
  // Counted from the model as it stands after the salvage, so entries dropped by it are not
  // included. Triggers, constants and include files have no count here.
  report["entries_kept"] = {
      {"sounds", PresentEntries(model.sounds)},   {"sprites", PresentEntries(model.sprites)},
      {"backgrounds", PresentEntries(model.backgrounds)}, {"paths", PresentEntries(model.paths)},
      {"scripts", PresentEntries(model.scripts)}, {"data_files", PresentEntries(model.data_files)},
      {"fonts", PresentEntries(model.fonts)},     {"timelines", PresentEntries(model.timelines)},
      {"objects", PresentEntries(model.objects)}, {"rooms", PresentEntries(model.rooms)}};
  report["resource_tree"] = {{"rebuilt", salvage.tree_rebuilt},
                             {"nodes_removed", salvage.tree_nodes_removed}};
  report["room_order"] = {{"rebuilt", salvage.room_order_rebuilt},
                          {"rooms_removed", salvage.room_order_removed}};
  if (salvage.last_ids) {
    const LastIdsChange& ids = *salvage.last_ids;
    report["last_ids"] = {
        {"instance", ids.instance_after},
        {"instance_was", ids.was_read ? Json(ids.instance_before) : Json()},
        {"tile", ids.tile_after},
        {"tile_was", ids.was_read ? Json(ids.tile_before) : Json()}};
  } else {
    report["last_ids"] = nullptr;
  }
  report["bytes_after_tree_left_out"] = salvage.bytes_after_tree;
  // Null when no differing byte was recorded; 0 would mean a difference at the first byte.
  report["written_otherwise_from"] =
      salvage.written_otherwise_from >= 0 ? Json(salvage.written_otherwise_from) : Json();
  return report.dump(2) + "\n";
}

}  // namespace korvane::repair
