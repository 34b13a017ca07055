// The repair (extract/repair/): damaged fixtures of every version repaired into files that
// read whole, with every entry read whole before the damage kept as it was, the content
// that did not inflate emptied and named, the parts after a cut written empty, and the
// tree, the room order and the last ids naming only what exists. An undamaged file comes
// back byte for byte; one cut inside its settings is refused and nothing is written.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/texts.h"
#include "damaged_project.h"
#include "gm6_fixture.h"
#include "project_file/model_reader.h"
#include "recording_window.h"
#include "repair/default_settings.h"
#include "repair/repair_run.h"
#include "project_file/project_writer.h"
#include "repair/salvage.h"
#include "repair/repair_report.h"
#include "run/project_walk.h"

namespace korvane {
namespace {

using fixture::Damage;
using project_file::ModelReading;
using project_file::Part;
using project_file::ProjectModel;
using repair::RepairOutcome;

// A resource node of the tree names a present entry of its section.
std::vector<std::string> TreeFaults(const ProjectModel& m) {
  std::vector<std::string> faults;
  const auto exists = [](const auto& section, std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(section.slots.size()) &&
           section.slots[index].exists;
  };
  for (const auto& node : m.tree.nodes) {
    if (node.status != 3 || node.depth == 0) continue;
    bool found = true;
    switch (node.kind) {
      case 1: found = exists(m.objects, node.index); break;
      case 2: found = exists(m.sprites, node.index); break;
      case 3: found = exists(m.sounds, node.index); break;
      case 4: found = exists(m.rooms, node.index); break;
      case 6: found = exists(m.backgrounds, node.index); break;
      case 7: found = exists(m.scripts, node.index); break;
      case 8: found = exists(m.paths, node.index); break;
      case 9: found = m.row->layout == Layout::Layout5 ? exists(m.data_files, node.index)
                                                       : exists(m.fonts, node.index); break;
      case 12: found = exists(m.timelines, node.index); break;
      default: break;
    }
    if (!found) faults.push_back(node.name + " (kind " + std::to_string(node.kind) + ")");
  }
  for (const std::int32_t room : m.room_order.items) {
    if (!exists(m.rooms, room)) faults.push_back("room order " + std::to_string(room));
  }
  for (const auto& slot : m.rooms.slots) {
    for (const auto& instance : slot.entry.instances) {
      if (instance.id > m.last_ids->instance) faults.push_back("instance id " + std::to_string(instance.id));
    }
    for (const auto& tile : slot.entry.tiles) {
      if (tile.id > m.last_ids->tile) faults.push_back("tile id " + std::to_string(tile.id));
    }
  }
  return faults;
}

struct RepairCase {
  const char* name;
  Damage damage;
  const char* where;
  enum Versions { All, UpTo7, Eight } versions;
  Part part;          // the part where the damage is: the cut's part, or the emptied entry's
  bool cut;           // the reading stops there (else it read on)
  const char* emptied;  // the report's "emptied" kind of the damaged entry; "" when none
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

const RepairCase kCases[] = {
    {"CutInSound", Damage::CutInside, "sound[0]", RepairCase::All, Part::Sounds, true, ""},
    {"CutInSprite", Damage::CutInside, "sprite[0]", RepairCase::All, Part::Sprites, true, ""},
    {"CutHalfwayThroughSprite", Damage::CutHalfway, "sprite[0]", RepairCase::All, Part::Sprites, true, ""},
    {"CutHalfwayThroughBackground", Damage::CutHalfway, "background[0]", RepairCase::All, Part::Backgrounds, true, ""},
    {"ByteChangedLateInSpriteBlock", Damage::ByteLate, "sprite[0]", RepairCase::Eight, Part::Sprites, false, "entry_lost"},
    {"ByteChangedLateInBackgroundBlock", Damage::ByteLate, "background[0]", RepairCase::Eight, Part::Backgrounds, false, "entry_lost"},
    {"CutInBackground", Damage::CutInside, "background[0]", RepairCase::All, Part::Backgrounds, true, ""},
    {"CutInScripts", Damage::CutInside, "scripts", RepairCase::All, Part::Scripts, true, ""},
    {"CutInObjects", Damage::CutInside, "objects", RepairCase::All, Part::Objects, true, ""},
    {"CutInRooms", Damage::CutInside, "rooms", RepairCase::All, Part::Rooms, true, ""},
    {"CutInLastIds", Damage::CutInside, "last_ids", RepairCase::All, Part::LastIds, true, ""},
    {"CutInGameInformation", Damage::CutInside, "game_information", RepairCase::All, Part::GameInformation, true, ""},
    {"CutInRoomOrder", Damage::CutInside, "room_order", RepairCase::All, Part::RoomOrder, true, ""},
    {"CutInTree", Damage::CutInside, "tree", RepairCase::All, Part::ResourceTree, true, ""},
    {"SubimageNotInflating", Damage::DamagedSubimage, "", RepairCase::UpTo7, Part::Sprites, false, "image"},
    {"SoundNotInflating", Damage::DamagedSound, "", RepairCase::UpTo7, Part::Sounds, false, "sound"},
    {"LoadingImageNotInflating", Damage::DamagedLoadingImage, "", RepairCase::All, Part::Settings, false, "image"},
    {"SettingsBlockNotInflating", Damage::DamagedSettingsBlock, "", RepairCase::Eight, Part::Settings, false, ""},
    {"ImpossibleSubimageLength", Damage::ImpossibleLength, "sprite[0].slot[0]", RepairCase::UpTo7, Part::Sprites, true, ""},
    {"ImpossibleCodeLength", Damage::ImpossibleLength, "script[0].code", RepairCase::UpTo7, Part::Scripts, true, ""},
    {"EightBlockWithTail", Damage::BlockTail, "object[0]", RepairCase::Eight, Part::Objects, false, "block_laid_out_again"},
    {"EightBlockWrongChecksum", Damage::WrongChecksum, "room[0]", RepairCase::Eight, Part::Rooms, false, "entry_lost"},
    {"EightBlockNoChecksum", Damage::NoChecksum, "path[0]", RepairCase::Eight, Part::Paths, false, "block_laid_out_again"},
    {"BytesAfterTree", Damage::BytesAfterTree, "", RepairCase::All, Part::End, false, ""},
};

std::vector<std::tuple<std::int32_t, RepairCase>> CasesOfEveryVersion() {
  std::vector<std::tuple<std::int32_t, RepairCase>> out;
  for (const std::int32_t version : fixture::kAllVersions) {
    const bool eight = version >= 800;
    for (const RepairCase& c : kCases) {
      if ((c.versions == RepairCase::UpTo7 && eight) || (c.versions == RepairCase::Eight && !eight)) continue;
      out.emplace_back(version, c);
    }
  }
  return out;
}

class RepairDir : public ::testing::Test {
 protected:
  repair::RepairResult Repair(const fixture::Bytes& bytes, bool force = false) {
    fixture::WriteFile(damaged_, bytes);
    repair::RepairRequest request = repair::RequestFor(damaged_, repaired_);
    request.accepted = AcceptedVersions::All;
    request.force = force;
    log_.clear();
    return repair::RepairProject(request, [&](const std::string& line) { log_.push_back(line); });
  }
  ModelReading ReadBack(const fixture::Bytes& bytes) {
    fixture::WriteFile(dir_ / "other.gmk", bytes);
    return project_file::ReadProjectModel(dir_ / "other.gmk");
  }
  nlohmann::json Report() {
    return nlohmann::json::parse(fixture::ReadFile(repaired_ + texts::kRepairReportSuffix));
  }

  fixture::TempDir dir_;
  std::string damaged_ = dir_ / "uszkodzony.gmk";
  std::string repaired_ = dir_ / "naprawiony.gmk";
  std::vector<std::string> log_;
};

class DamagedFile : public RepairDir,
                    public ::testing::WithParamInterface<std::tuple<std::int32_t, RepairCase>> {};

TEST_P(DamagedFile, RepairedReadsWholeWithEverythingBeforeTheDamageKept) {
  const auto& [version, c] = GetParam();
  const fixture::DamagedFile damaged = fixture::MakeDamaged(version, c.damage, c.where);
  const ModelReading original = ReadBack(fixture::MakeDamaged(version, Damage::None).bytes);
  ASSERT_TRUE(original.stop.whole);
  const bool settings_lost = c.damage == Damage::DamagedSettingsBlock;
  if (settings_lost) {
    // The reading passes the settings' block by its stored length and reads on to the end.
    const ModelReading read = ReadBack(damaged.bytes);
    EXPECT_FALSE(read.stop.failure.has_value()) << read.stop.failure->what();
    ASSERT_TRUE(read.stop.settings_lost.has_value());
    EXPECT_FALSE(read.stop.whole);
    EXPECT_EQ(read.stop.offset, read.stop.size);
  }

  const repair::RepairResult result = Repair(damaged.bytes);
  ASSERT_EQ(result.outcome, RepairOutcome::Repaired) << result.reason;
  ASSERT_TRUE(result.project_written && result.report_written);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front(), texts::kHeadingRepair);
  EXPECT_EQ(log_.back(), texts::kRepairDone);
  EXPECT_TRUE(log_[1].starts_with("Naprawiono: ")) << log_[1];
  EXPECT_EQ(fixture::ReadFile(damaged_), damaged.bytes) << "the input was changed";

  const ModelReading repaired = project_file::ReadProjectModel(repaired_);
  ASSERT_TRUE(repaired.stop.whole) << project_file::PartName(repaired.stop.part) << " at "
                                   << repaired.stop.offset;
  EXPECT_TRUE(repaired.stop.damaged_blocks.empty());
  EXPECT_EQ(TreeFaults(repaired.model), std::vector<std::string>{});

  // The walk of --everything reads it to its end with every item written and no warning.
  {
    fixture::MakeFolders(dir_ / "out");
    fixture::RecordingWindow window(repaired_, dir_ / "out");
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = true;
    const WalkReport walk = ExtractResources(window, options);
    EXPECT_EQ(walk.stop_reason, "");
    EXPECT_EQ(walk.not_written, 0);
    for (const std::string& line : window.LogLines()) {
      EXPECT_FALSE(line.find("Uwaga") != std::string::npos ||
                   line.find("Uszkodzone") != std::string::npos ||
                   line.find("Przerwano") != std::string::npos)
          << line;
    }
  }

  // Nothing is left to mend: the repaired file repaired again is written back as it is.
  {
    repair::RepairRequest again = repair::RequestFor(repaired_, dir_ / "znowu.gmk");
    again.accepted = AcceptedVersions::All;
    EXPECT_EQ(repair::RepairProject(again, [](const std::string&) {}).outcome, RepairOutcome::Whole);
    EXPECT_EQ(fixture::ReadFile(dir_ / "znowu.gmk"), fixture::ReadFile(repaired_));
  }

  // Every section before the damaged part is kept as it was; the damaged one keeps its
  // entries before the damage (all of them when the reading went on), emptied where named.
  const nlohmann::json report = Report();
  std::set<std::string> emptied_names;
  std::set<std::pair<std::string, std::int64_t>> lost;  // 8.x entries passed over
  for (const auto& entry : report["emptied"]) {
    if (entry["name"].is_string()) emptied_names.insert(entry["name"].get<std::string>());
    if (entry["emptied"] == "entry_lost") {
      lost.insert({entry["part"].get<std::string>(), entry["index"].get<std::int64_t>()});
    }
  }
  const auto compare = [&](const auto& before, const auto& after, Part part) {
    const std::string name = project_file::PartName(part);
    ASSERT_TRUE(after.read) << name;
    if (part > c.part && c.cut) {
      EXPECT_TRUE(after.slots.empty()) << name << " after the cut";
      return;
    }
    const std::size_t kept = part == c.part && c.cut ? std::min<std::size_t>(after.slots.size(), before.slots.size())
                                                     : before.slots.size();
    ASSERT_EQ(after.slots.size(), kept) << name;
    for (std::size_t i = 0; i < kept; ++i) {
      if (lost.count({name, static_cast<std::int64_t>(i)})) {
        EXPECT_FALSE(after.slots[i].exists) << name << " " << i << " lost but present";
        continue;
      }
      EXPECT_EQ(after.slots[i].name, before.slots[i].name) << name << " " << i;
      // The entry a cut fell in is kept with what was read of it, not the whole of it.
      const bool cut_entry = c.cut && part == c.part && report["cut"]["entry"] == i;
      if (cut_entry || emptied_names.count(before.slots[i].name.name)) continue;
      EXPECT_EQ(after.slots[i].entry, before.slots[i].entry) << name << " " << i;
    }
  };
  const ProjectModel& a = repaired.model;
  const ProjectModel& b = original.model;
  compare(b.sounds, a.sounds, Part::Sounds);
  compare(b.sprites, a.sprites, Part::Sprites);
  compare(b.backgrounds, a.backgrounds, Part::Backgrounds);
  compare(b.paths, a.paths, Part::Paths);
  compare(b.scripts, a.scripts, Part::Scripts);
  compare(b.timelines, a.timelines, Part::Timelines);
  compare(b.objects, a.objects, Part::Objects);
  compare(b.rooms, a.rooms, Part::Rooms);
  if (!c.cut || c.part > Part::GameInformation) {
    EXPECT_EQ(a.game_information.fields, b.game_information.fields);
  }
  // 8.x: the triggers and the constants after the settings are kept as they were.
  if (!c.cut || c.part > Part::Constants) {
    EXPECT_EQ(a.triggers, b.triggers);
    EXPECT_EQ(a.constants, b.constants);
  }
  // Settings that could not be read are written as a new project's, with a blank icon;
  // any others are kept whole.
  if (settings_lost) {
    project_file::Settings expected = repair::DefaultSettings8(*a.row, b.settings.settings_version);
    expected.block = a.settings.block;  // as the writer laid it out
    EXPECT_EQ(a.settings, expected);
    EXPECT_EQ(a.settings.settings_version, b.settings.settings_version);
    EXPECT_EQ(a.settings.loading_image8.flag, 0);
    ASSERT_GE(a.settings.icon.size(), 6u);
    EXPECT_EQ(a.settings.icon[2], 1) << "an .ico";
    EXPECT_TRUE(log_[1].starts_with(texts::kRepairSettingsLostBefore)) << log_[1];
  } else if (c.part != Part::Settings) {
    EXPECT_EQ(a.settings, b.settings);
  }

  // The report says where and what. Bytes after a 6.x tree are read as the twelfth root
  // some 6.x files close it with, which they do not hold: the tree is cut there.
  const bool twelfth_root = c.damage == Damage::BytesAfterTree && a.row->tree_twelfth_if_more;
  if (twelfth_root) {
    EXPECT_EQ(report["cut"]["part"], project_file::PartName(Part::ResourceTree));
    EXPECT_TRUE(report["resource_tree"]["rebuilt"].get<bool>());
  } else if (c.cut) {
    ASSERT_TRUE(report["cut"].is_object()) << report.dump(2);
    EXPECT_EQ(report["cut"]["part"], project_file::PartName(c.part));
  } else {
    EXPECT_TRUE(report["cut"].is_null()) << report.dump(2);
  }
  if (*c.emptied) {
    ASSERT_EQ(report["emptied"].size(), 1u) << report.dump(2);
    EXPECT_EQ(report["emptied"][0]["emptied"], c.emptied);
    EXPECT_EQ(report["emptied"][0]["part"], project_file::PartName(c.part));
  } else {
    // Only the entry a cut fell in may have had its content emptied.
    for (const auto& entry : report["emptied"]) {
      EXPECT_TRUE(c.cut && entry["index"] == report["cut"]["entry"]) << report.dump(2);
    }
  }
  if (c.cut && report["cut"]["entry_name"].is_string()) {
    EXPECT_TRUE(report["cut"]["entry_kept"].get<bool>()) << report.dump(2);
  }
  if (c.damage == Damage::BytesAfterTree && !twelfth_root) {
    EXPECT_GT(report["bytes_after_tree_left_out"].get<std::int64_t>(), 0);
  }
  EXPECT_EQ(report["settings_lost"].is_object(), settings_lost) << report.dump(2);
  if (settings_lost) {
    EXPECT_EQ(report["settings_lost"]["written"], "new_project_settings");
    EXPECT_FALSE(report["settings_lost"]["cause"].get<std::string>().empty());
  }
  EXPECT_FALSE(report["untouched"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, DamagedFile, ::testing::ValuesIn(CasesOfEveryVersion()),
                         [](const auto& info) {
                           return "V" + std::to_string(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

// 8.x settings whose block was passed over: a loading image inside it whose own checksum
// held shows the block's stream sound up to its end, so the last such image and the fields
// before it are kept and the rest is a new project's. The fixture's settings hold both bar
// images and a loading image; `damaged` of them, from the last, did not inflate.
class LostSettings : public RepairDir,
                     public ::testing::WithParamInterface<std::tuple<std::int32_t, int>> {};

TEST_P(LostSettings, KeptUpToTheLastLoadingImageWhoseChecksumHeld) {
  const auto& [version, damaged] = GetParam();
  ModelReading reading = ReadBack(fixture::MakeDamaged(version, Damage::None).bytes);
  ASSERT_TRUE(reading.stop.whole);
  project_file::Settings& model = reading.model.settings;
  ASSERT_NE(model.own_loading_image, 0) << "the fixture's project has a loading image";
  ASSERT_EQ(model.loading_bar, 2) << "and bar images";
  project_file::FlaggedBlock* images[] = {&model.loading_image8, &model.front_bar8, &model.back_bar8};
  for (int i = 0; i < damaged; ++i) images[i]->block.inflates = false;
  const project_file::Settings read = model;
  reading.stop.whole = false;
  reading.stop.settings_lost = WalkFailure::CutShort("a compressed block is damaged", 40);
  repair::Unrepairable refused;
  const std::optional<repair::Salvage> salvage = repair::SalvageModel(reading, true, {}, refused);
  ASSERT_TRUE(salvage.has_value()) << refused.reason;
  ASSERT_TRUE(salvage->settings_lost.has_value());
  EXPECT_EQ(salvage->settings_lost->offset, 40);
  const bool kept = damaged < 2;  // the loading image, or the front bar, checked
  EXPECT_EQ(salvage->settings_lost->loading_images_kept, kept);

  project_file::Settings expected = repair::DefaultSettings8(*reading.model.row, read.settings_version);
  if (kept) {
    expected.display = read.display;
    expected.hide_buttons = read.hide_buttons;
    expected.vsync = read.vsync;
    expected.disable_screensaver = read.disable_screensaver;
    expected.keys = read.keys;
    expected.priority = read.priority;
    expected.freeze = read.freeze;
    expected.loading_bar = read.loading_bar;
    expected.back_bar8 = read.back_bar8;
    expected.front_bar8 = read.front_bar8;
  }
  if (damaged == 0) {
    expected.own_loading_image = read.own_loading_image;
    expected.loading_image8 = read.loading_image8;
  }
  EXPECT_EQ(model, expected);
  EXPECT_NE(model.icon, read.icon) << "the icon comes after the images: not trusted";

  // Written and read back whole, the log naming what was kept.
  const project_file::Bytes written = project_file::ProjectBytes(reading.model);
  const ModelReading again = ReadBack(fixture::Bytes(written.begin(), written.end()));
  EXPECT_TRUE(again.stop.whole) << project_file::PartName(again.stop.part);
  const std::vector<std::string> lines = repair::RepairLines(*salvage);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].ends_with(kept ? texts::kRepairSettingsLostImagesKeptAfter
                                      : texts::kRepairSettingsLostAfter))
      << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Eight, LostSettings,
                         ::testing::Combine(::testing::Values(800, 810), ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           return "V" + std::to_string(std::get<0>(info.param)) + "_Damaged" +
                                  std::to_string(std::get<1>(info.param));
                         });

class EachVersion : public RepairDir, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(EachVersion, UndamagedFileWrittenBackByteForByte) {
  const fixture::Bytes bytes = fixture::MakeDamaged(GetParam(), Damage::None).bytes;
  const repair::RepairResult result = Repair(bytes);
  ASSERT_EQ(result.outcome, RepairOutcome::Whole) << result.reason;
  EXPECT_EQ(fixture::ReadFile(repaired_), bytes);
  EXPECT_EQ(log_, (std::vector<std::string>{texts::kHeadingRepair, texts::kRepairUntouched}));
  const nlohmann::json report = Report();
  EXPECT_TRUE(report["untouched"].get<bool>());
  EXPECT_EQ(report["format_version"], GetParam());
}

TEST_P(EachVersion, FileCutInsideItsSettingsIsRefusedAndNothingWritten) {
  const fixture::DamagedFile file = fixture::MakeDamaged(GetParam(), Damage::CutInside, "icon");
  const repair::RepairResult result = Repair(file.bytes);
  EXPECT_EQ(result.outcome, RepairOutcome::NotRepairable);
  EXPECT_EQ(result.reason, texts::kRepairNoSettings);
  EXPECT_EQ(fixture::ListTree(dir_.path()).size(), 1u) << "only the damaged file";
}

// A cut in the middle of an entry section keeps the entries before the cut and drops the
// rest; the tree is rebuilt when it was not read, listing exactly the entries kept.
TEST_P(EachVersion, TreeBuiltAnewNamesEveryKeptEntry) {
  const fixture::DamagedFile file = fixture::MakeDamaged(GetParam(), Damage::CutInside, "room_order");
  ASSERT_EQ(Repair(file.bytes).outcome, RepairOutcome::Repaired);
  const ModelReading repaired = project_file::ReadProjectModel(repaired_);
  ASSERT_TRUE(repaired.stop.whole);
  const ProjectModel& m = repaired.model;
  std::size_t resources = 0;
  for (const auto& node : m.tree.nodes) resources += node.depth > 0 ? 1 : 0;
  std::size_t present = 0;
  const auto count = [&](const auto& section) {
    for (const auto& slot : section.slots) present += slot.exists ? 1 : 0;
  };
  count(m.sounds), count(m.sprites), count(m.backgrounds), count(m.paths), count(m.scripts);
  count(m.data_files), count(m.fonts), count(m.timelines), count(m.objects), count(m.rooms);
  EXPECT_EQ(resources, present);
  EXPECT_EQ(static_cast<std::int32_t>(m.tree.nodes.size() - resources), m.row->tree_roots);
  EXPECT_EQ(TreeFaults(m), std::vector<std::string>{});
  EXPECT_TRUE(Report()["room_order"]["rebuilt"].get<bool>());
}

// A tree read whole that names entries that do not exist loses those nodes, and the counts
// of the nodes above them follow; nothing else changes.
TEST_P(EachVersion, TreeNodesOfMissingEntriesRemovedAndCountsFollow) {
  const fixture::DamagedFile file = fixture::MakeDamaged(GetParam(), Damage::TreeNamesMissing);
  const ModelReading damaged = ReadBack(file.bytes);
  ASSERT_TRUE(damaged.stop.whole);
  ASSERT_EQ(Repair(file.bytes).outcome, RepairOutcome::Repaired);
  const ModelReading repaired = project_file::ReadProjectModel(repaired_);
  ASSERT_TRUE(repaired.stop.whole);
  EXPECT_EQ(TreeFaults(repaired.model), std::vector<std::string>{});
  const ModelReading original = ReadBack(fixture::MakeDamaged(GetParam(), Damage::None).bytes);
  EXPECT_EQ(repaired.model.tree, original.model.tree);
  ProjectModel rest = repaired.model;
  rest.tree = original.model.tree;
  EXPECT_EQ(rest, original.model) << "more than the tree changed";
  const nlohmann::json report = Report();
  EXPECT_EQ(report["resource_tree"]["nodes_removed"], 2);
  EXPECT_FALSE(report["resource_tree"]["rebuilt"].get<bool>());
  EXPECT_TRUE(std::find(log_.begin(), log_.end(),
                        std::string(texts::kRepairTreeRemovedBefore) + "2" +
                            texts::kRepairTreeRemovedAfter) != log_.end());
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, EachVersion, ::testing::ValuesIn(fixture::kAllVersions),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace
}  // namespace korvane
