// The readers of the sections after the backgrounds (extract/sections), in every version:
// a project built by the fixture builder reads back as described, a file cut anywhere in
// those sections is a cut-short failure that hands out exactly the entries the file holds
// whole, a hostile length or count costs no memory for what is not there, a structure no corpus file
// holds is refused, and every 8.x block is read to its very last byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

#include "gm6_fixture.h"
#include "largest_allocation.h"
#include "section_recorder.h"
#include "sections/whole_project.h"

#include "failure_kind.h"

namespace korvane {
namespace {

using fixture::Bytes;
using fixture::Project;
using fixture::ProjectSections;
using fixture::SectionRecorder;
using sections::BlockEnding;
using sections::Section;

constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();

// The largest request the readers may make while they refuse a length or walk a long list:
// their fixed buffers (the file's read-ahead, the inflater's 256 KiB of input), far below
// every hostile length below.
constexpr std::size_t kFixedBuffers = 256 * 1024;

// The project of the fixture builder with the sections of a small game, in `version`.
Project WithSections(std::int32_t version) {
  Project p = fixture::CompleteProject(version);
  p.sections = fixture::CompleteSections(version);
  return p;
}

class SectionFile : public ::testing::Test {
 protected:
  // Reads `bytes` as a project file through the section readers.
  sections::ProjectEnd Read(const Bytes& bytes, SectionRecorder& recorder) {
    fixture::WriteFile(path_, bytes);
    return sections::ReadWholeProject(path_, recorder);
  }

  fixture::TempDir dir_;
  std::string path_ = dir_ / "gra.gmk";
};

// The entries a description holds, as EndEntry reports them, in file order.
std::vector<std::pair<Section, std::int32_t>> PresentEntries(const ProjectSections& s) {
  std::vector<std::pair<Section, std::int32_t>> present;
  auto add = [&](Section section, const auto& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i]) present.emplace_back(section, static_cast<std::int32_t>(i));
    }
  };
  add(Section::Paths, s.paths);
  add(Section::Scripts, s.scripts);
  add(Section::DataFiles, s.data_files);
  add(Section::Fonts, s.fonts);
  add(Section::Timelines, s.timelines);
  add(Section::Objects, s.objects);
  add(Section::Rooms, s.rooms);
  add(Section::IncludeFiles, s.include_files);
  return present;
}

// --- Round trip ------------------------------------------------------------------------

class SectionsEveryVersion : public SectionFile,
                             public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(SectionsEveryVersion, ReadBackAsBuiltToTheLastByte) {
  const Project p = WithSections(GetParam());
  std::vector<fixture::Mark> marks;
  const Bytes bytes = fixture::Serialize(p, &marks);
  SectionRecorder recorder;
  const sections::ProjectEnd end = Read(bytes, recorder);
  EXPECT_EQ(end.version, GetParam());
  EXPECT_EQ(end.end, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(end.BytesLeftOver(), 0);
  EXPECT_EQ(recorder.content, *p.sections);
  EXPECT_TRUE(recorder.order_faults.empty()) << recorder.order_faults.front();
  EXPECT_TRUE(recorder.damaged.empty());
  EXPECT_EQ(recorder.ended, PresentEntries(*p.sections));
  // The bar moves forward from the sections' start to the file's end.
  ASSERT_FALSE(recorder.progress.empty());
  EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
  EXPECT_GT(recorder.progress.front(), fixture::MarkOffset(marks, "end"));
  EXPECT_EQ(recorder.progress.back(), static_cast<std::int64_t>(bytes.size()));
}

// The fields a version lacks are the ones it does not store; the rest of the small game is
// the same in every version, so a test of one version's values is a test of all.
TEST_P(SectionsEveryVersion, FieldsAVersionLacksAreEmpty) {
  const std::int32_t version = GetParam();
  const Project p = WithSections(version);
  SectionRecorder recorder;
  Read(fixture::Serialize(p), recorder);
  const ProjectSections& s = recorder.content;
  ASSERT_EQ(s.rooms.size(), 1u);
  const sections::RoomEntry& room = s.rooms[0]->room;
  EXPECT_EQ(room.caption, "Level 1");
  EXPECT_EQ(room.isometric.has_value(), version >= 530);
  EXPECT_EQ(room.backgrounds.at(1).stretch, version >= 530 ? std::optional(true) : std::nullopt);
  EXPECT_EQ(room.views.at(0).port_w.has_value(), version >= 600);
  EXPECT_EQ(s.rooms[0]->editor.other.has_value(), version < 600);
  EXPECT_EQ(s.rooms[0]->tiles.size(), version >= 530 ? 2u : 0u);
  // Data files in 5.3 (a deleted slot first), moments in every version.
  if (version == 530) {
    ASSERT_EQ(s.data_files.size(), 3u);
    EXPECT_FALSE(s.data_files[0].has_value());
    EXPECT_EQ(s.data_files[1]->file.file_name, "notes.txt");
    EXPECT_EQ(s.data_files[1]->content, "Level 1: 3 coins\r\nLevel 2: 5 coins\r\n");
    EXPECT_EQ(s.data_files[2]->file.export_mode, 2);
    EXPECT_EQ(s.data_files[2]->file.flags, (std::array<bool, 3>{true, false, true}));
  }
  ASSERT_TRUE(s.timelines.at(0).has_value());
  ASSERT_EQ(s.timelines[0]->moments.size(), 2u);
  EXPECT_EQ(s.timelines[0]->moments[1].moment.position, 30);
  EXPECT_EQ(s.timelines[0]->moments[1].actions.at(1).arguments.at(0), "show_message(\"go\");");
  EXPECT_EQ(s.scripts.at(2)->entry.name, "scr_score");
  EXPECT_EQ(s.scripts.at(2)->entry.changed.has_value(), version >= 800);
  EXPECT_EQ(s.game_information.caption.has_value(), version >= 600);
  EXPECT_EQ(s.game_information.changed.has_value(), version >= 800);
  EXPECT_EQ(s.fonts.size(), version >= 600 ? 1u : 0u);
  EXPECT_EQ(s.extension_packages.size(), version >= 700 ? 1u : 0u);
  const std::size_t roots = std::count_if(s.tree.begin(), s.tree.end(),
                                          [](const sections::TreeNode& n) { return n.depth == 0; });
  EXPECT_EQ(roots, version >= 700 ? 12u : 11u);
  const fixture::EventItem& collision = s.objects.at(1)->events.at(3);
  EXPECT_EQ(collision.event, (sections::ObjectEvent{4, 0}));
  EXPECT_EQ(collision.actions.at(1).arguments.at(1), "1");
}

// --- Cut anywhere ----------------------------------------------------------------------

// A file cut at any byte of the sections ends the reading with the cut-short failure of a
// file that ends too soon (not a layout error, not a negative length, not a crash), obtains no memory
// beyond the readers' fixed buffers, and hands out whole exactly the entries whose last byte
// the file still holds.
TEST_P(SectionsEveryVersion, CutAtEveryByteIsCutShortAfterEveryWholeEntry) {
  const Project p = WithSections(GetParam());
  std::vector<fixture::Mark> marks;
  const Bytes bytes = fixture::Serialize(p, &marks);
  const std::vector<std::pair<Section, std::int32_t>> present = PresentEntries(*p.sections);
  // Where each present entry ends, in the order EndEntry reports them.
  std::vector<std::int64_t> entry_ends;
  const char* kinds[] = {"path", "script", "data_file", "font", "timeline", "object", "room",
                         "include_file"};
  for (const auto& [section, index] : present) {
    const Section order[] = {Section::Paths, Section::Scripts, Section::DataFiles,
                             Section::Fonts, Section::Timelines, Section::Objects,
                             Section::Rooms, Section::IncludeFiles};
    const auto at = std::find(std::begin(order), std::end(order), section) - std::begin(order);
    entry_ends.push_back(fixture::MarkOffset(
        marks, std::string(kinds[at]) + "[" + std::to_string(index) + "]"));
  }
  const std::int64_t start = fixture::MarkOffset(marks, "end");
  for (std::int64_t cut = start; cut < static_cast<std::int64_t>(bytes.size()); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
    SectionRecorder recorder;
    testing_support::LargestAllocation largest;
    try {
      Read(bytes.substr(0, static_cast<std::size_t>(cut)), recorder);
      ADD_FAILURE() << "a cut file was read to its end";
    } catch (const WalkFailure& failure) {
      EXPECT_EQ(failure.kind(), WalkFailureKind::CutShort)
          << "a cut file read as another failure: " << failure.what();
    }
    EXPECT_LE(largest.Bytes(), kFixedBuffers);
    const auto whole = static_cast<std::size_t>(
        std::upper_bound(entry_ends.begin(), entry_ends.end(), cut) - entry_ends.begin());
    ASSERT_EQ(recorder.ended.size(), whole);
    EXPECT_TRUE(std::equal(recorder.ended.begin(), recorder.ended.end(), present.begin()));
    EXPECT_TRUE(recorder.order_faults.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, SectionsEveryVersion, ::testing::ValuesIn(fixture::kAllVersions));

// --- Hostile fields ------------------------------------------------------------------------

enum class Refusal { NegativeLength, CutShort, Layout, NotEstablished };

struct Hostile {
  const char* label;
  std::function<void(ProjectSections&, std::int32_t version)> edit;
  Refusal refusal;
  std::function<bool(std::int32_t version)> applies = [](std::int32_t) { return true; };
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.label; }

class SectionsHostile : public SectionFile,
                        public ::testing::WithParamInterface<std::tuple<std::int32_t, Hostile>> {};

TEST_P(SectionsHostile, IsRefusedWithoutMemoryForWhatIsNotThere) {
  const auto& [version, c] = GetParam();
  if (!c.applies(version)) GTEST_SKIP() << "the version has no such field";
  Project p = WithSections(version);
  c.edit(*p.sections, version);
  SectionRecorder recorder;
  testing_support::LargestAllocation largest;
  const Bytes bytes = fixture::Serialize(p);
  auto read = [&] { Read(bytes, recorder); };
  const WalkFailureKind expected[] = {WalkFailureKind::Damaged, WalkFailureKind::CutShort,
                                      WalkFailureKind::Layout, WalkFailureKind::NotEstablished};
  try {
    read();
    ADD_FAILURE() << "read without a failure";
  } catch (const WalkFailure& failure) {
    EXPECT_EQ(failure.kind(), expected[static_cast<int>(c.refusal)]) << failure.what();
  }
  EXPECT_LE(largest.Bytes(), kFixedBuffers + bytes.size());
  EXPECT_TRUE(recorder.order_faults.empty());
}

void Declare(ProjectSections& s, const std::string& key, std::int32_t value) {
  s.faults.declared[key] = value;
}

std::function<void(ProjectSections&, std::int32_t)> Declared(std::string key, std::int32_t value) {
  return [key, value](ProjectSections& s, std::int32_t) { Declare(s, key, value); };
}

bool FromSeven(std::int32_t version) { return version >= 700; }
bool BeforeFiveThree(std::int32_t version) { return version < 530; }
bool DataFilesKnown(std::int32_t version) { return version == 530; }

INSTANTIATE_TEST_SUITE_P(
    Cases, SectionsHostile,
    ::testing::Combine(
        ::testing::ValuesIn(fixture::kAllVersions),
        ::testing::Values(
            Hostile{"NegativeScriptLength", Declared("script[0].code", -1), Refusal::NegativeLength},
            Hostile{"ScriptLongerThanTheFile", Declared("script[2].code", kMost), Refusal::CutShort},
            Hostile{"ActionCodeLongerThanTheFile",
                    Declared("object[1].event[0].action[0].code", kMost), Refusal::CutShort},
            Hostile{"NegativeArgumentLength",
                    Declared("object[1].event[3].action[1].argument[0]", -2),
                    Refusal::NegativeLength},
            Hostile{"NegativeInstanceCodeLength",
                    Declared("room[0].instance[1].creation_code", -7), Refusal::NegativeLength},
            Hostile{"RoomCaptionLongerThanTheFile", Declared("room[0].caption", kMost),
                    Refusal::CutShort},
            Hostile{"PointsToTheEndOfTheFile", Declared("path[0].points", kMost),
                    Refusal::CutShort},
            Hostile{"RoomOrderToTheEndOfTheFile", Declared("room_order.count", kMost),
                    Refusal::CutShort},
            Hostile{"TilesToTheEndOfTheBlockOrFile", Declared("room[0].tiles", kMost),
                    Refusal::CutShort, [](std::int32_t version) { return version >= 530; }},
            Hostile{"TreeNameLongerThanTheFile", Declared("tree.node[11].name", kMost),
                    Refusal::CutShort},
            Hostile{"NegativeTreeNameLength", Declared("tree.node[3].name", -1),
                    Refusal::NegativeLength},
            Hostile{"GameInformationLongerThanTheFile", Declared("game_information.text", kMost),
                    Refusal::CutShort},
            Hostile{"NegativeExtensionPackageName", Declared("extension_package[0]", -3),
                    Refusal::NegativeLength, FromSeven},
            Hostile{"LibraryCodeLongerThanTheFile", Declared("library_creation_code[1]", kMost),
                    Refusal::CutShort},
            Hostile{"UnknownPathsVersion", Declared("paths", 421), Refusal::Layout},
            Hostile{"UnknownRoomVersion", Declared("room[0]", 530), Refusal::Layout},
            Hostile{"UnknownActionVersion", Declared("object[1].event[0].action[0]", 441),
                    Refusal::Layout},
            Hostile{"UnknownActionListVersion", Declared("object[1].event[1].version", 300),
                    Refusal::Layout},
            Hostile{"UnknownRoomOrderVersion", Declared("room_order", 0), Refusal::Layout},
            Hostile{"UnknownGameInformationVersion", Declared("game_information", 431),
                    Refusal::Layout},
            Hostile{"NegativeMomentArgumentLength",
                    Declared("timeline[0].moment[0].action[0].argument[0]", -1),
                    Refusal::NegativeLength},
            Hostile{"UnknownMomentActionListVersion", Declared("timeline[0].moment[1].version", 300),
                    Refusal::Layout},
            // A count of moments past what the time line holds: the next entry's fields
            // are no moment's (loose), or the block ends (8.x).
            Hostile{"MomentsPastTheTimeLine", Declared("timeline[2].moments", kMost),
                    Refusal::Layout, [](std::int32_t version) { return version < 800; }},
            Hostile{"MomentsToTheEndOfTheBlock", Declared("timeline[2].moments", kMost),
                    Refusal::CutShort, [](std::int32_t version) { return version >= 800; }},
            Hostile{"DataFileContentLongerThanTheFile", Declared("data_file[1].content", kMost),
                    Refusal::CutShort, DataFilesKnown},
            Hostile{"NegativeDataFileContentLength", Declared("data_file[2].content", -1),
                    Refusal::NegativeLength, DataFilesKnown},
            Hostile{"DataFileFileNameLongerThanTheFile", Declared("data_file[2].file_name", kMost),
                    Refusal::CutShort, DataFilesKnown},
            Hostile{"DataFileIn50And51",
                    [](ProjectSections& s, std::int32_t) {
                      s.data_files = {fixture::DataFileItem{
                          sections::DataFileEntry{{0, "dtf_levels", std::nullopt}, "levels.dat", true, 2, {true, true, true}},
                          "1 2 3"}};
                    },
                    Refusal::NotEstablished, BeforeFiveThree},
            Hostile{"IncludeFile",
                    [](ProjectSections& s, std::int32_t) { s.include_files = {"readme.txt"}; },
                    Refusal::NotEstablished, FromSeven},
            Hostile{"TileIn5x",
                    [](ProjectSections& s, std::int32_t) {
                      s.rooms[0]->tiles = {sections::RoomTile{0, 0, 0, 0, 0, 0, 16, 16, 0, 10000001, false}};
                    },
                    Refusal::NotEstablished, BeforeFiveThree},
            Hostile{"NineArgumentSlots",
                    [](ProjectSections& s, std::int32_t) {
                      sections::Action& a = s.objects[1]->events[0].actions[0];
                      a.arguments.push_back("ninth");
                    },
                    Refusal::NotEstablished},
            Hostile{"NineRoomViews",
                    [](ProjectSections& s, std::int32_t) {
                      s.rooms[0]->room.views.push_back(s.rooms[0]->room.views.back());
                    },
                    Refusal::NotEstablished})),
    [](const auto& info) {
      return std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

// --- 8.x blocks to their last byte ---------------------------------------------------------

struct BlockFault {
  const char* label;
  std::string block;  // its key, as the fixture builder marks it
  enum { Tail, WrongChecksum, NoChecksum } fault;
  Section section;
  std::int32_t index;
  BlockEnding ending;
};

void PrintTo(const BlockFault& c, std::ostream* os) { *os << c.label; }

class EightBlocks : public SectionFile,
                    public ::testing::WithParamInterface<std::tuple<std::int32_t, BlockFault>> {};

// A block that holds more than its entry's fields, or whose stream is damaged after them,
// is reported with its entry; its fields are handed out as read and the reading goes on to
// the file's end with every other entry as it was.
TEST_P(EightBlocks, ABlockThatDoesNotEndAfterItsFieldsIsReportedAndTheRestIsRead) {
  const auto& [version, c] = GetParam();
  Project p = WithSections(version);
  switch (c.fault) {
    case BlockFault::Tail: p.sections->faults.block_tails[c.block] = "\x01\x00\x00\x00"; break;
    case BlockFault::WrongChecksum: p.sections->faults.wrong_checksums.insert(c.block); break;
    case BlockFault::NoChecksum: p.sections->faults.no_checksums.insert(c.block); break;
  }
  const Bytes bytes = fixture::Serialize(p);
  SectionRecorder recorder;
  const sections::ProjectEnd end = Read(bytes, recorder);
  EXPECT_EQ(end.BytesLeftOver(), 0);
  ASSERT_EQ(recorder.damaged.size(), 1u);
  EXPECT_EQ(recorder.damaged[0], std::make_tuple(c.section, c.index, c.ending));
  ProjectSections expected = *p.sections;
  expected.faults = {};
  EXPECT_EQ(recorder.content, expected);
  EXPECT_TRUE(recorder.order_faults.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EightBlocks,
    ::testing::Combine(
        ::testing::Values(800, 810),
        ::testing::Values(
            BlockFault{"ScriptWithBytesLeftOver", "script[0]", BlockFault::Tail, Section::Scripts,
                       0, BlockEnding::BytesLeftOver},
            BlockFault{"DeletedSlotWithBytesLeftOver", "path[1]", BlockFault::Tail,
                       Section::Paths, 1, BlockEnding::BytesLeftOver},
            BlockFault{"RoomWithBytesLeftOver", "room[0]", BlockFault::Tail, Section::Rooms, 0,
                       BlockEnding::BytesLeftOver},
            BlockFault{"ObjectWithoutItsChecksum", "object[1]", BlockFault::NoChecksum,
                       Section::Objects, 1, BlockEnding::DamagedAfterFields},
            BlockFault{"FontWithoutItsChecksum", "font[0]", BlockFault::NoChecksum,
                       Section::Fonts, 0, BlockEnding::DamagedAfterFields},
            BlockFault{"GameInformationWithBytesLeftOver", "game_information", BlockFault::Tail,
                       Section::GameInformation, 0, BlockEnding::BytesLeftOver},
            BlockFault{"GameInformationWithoutItsChecksum", "game_information",
                       BlockFault::NoChecksum, Section::GameInformation, 0,
                       BlockEnding::DamagedAfterFields})),
    [](const auto& info) {
      return std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

struct LongField {
  const char* label;
  std::size_t code_size;  // a script's code, which does not compress
};

void PrintTo(const LongField& c, std::ostream* os) { *os << c.label; }

class EightBlockEnd : public SectionFile,
                      public ::testing::WithParamInterface<std::tuple<LongField, int>> {};

// The inflater reads a block in pieces of 64 KiB and a long field straight into its place,
// so a block's last field can end inside a piece, exactly at its end, or past several: the
// end of the block is told right in each case.
TEST_P(EightBlockEnd, TheEndOfABlockIsToldWhereverItsLastFieldEnds) {
  const auto& [field, fault] = GetParam();
  Project p = WithSections(800);
  sections::ScriptEntry& script = *p.sections->scripts[2];
  script.code = fixture::Noise(field.code_size, 7);
  BlockEnding expected = BlockEnding::Exact;
  if (fault == 1) {
    p.sections->faults.block_tails["script[2]"] = "x";
    expected = BlockEnding::BytesLeftOver;
  } else if (fault == 2) {
    p.sections->faults.no_checksums.insert("script[2]");
    expected = BlockEnding::DamagedAfterFields;
  } else if (fault == 3) {
    p.sections->faults.wrong_checksums.insert("script[2]");
    expected = BlockEnding::DamagedAfterFields;
  }
  SectionRecorder recorder;
  if (fault == 3) {
    // Where zlib checks the checksum, while the fields are inflated or after them, decides
    // whether the walk's failure for a damaged block comes first; it never passes.
    try {
      Read(fixture::Serialize(p), recorder);
    } catch (const WalkFailure& failure) {
      ASSERT_EQ(failure.kind(), WalkFailureKind::CutShort) << failure.what();
      EXPECT_TRUE(recorder.damaged.empty());
      return;
    }
  } else {
    EXPECT_EQ(Read(fixture::Serialize(p), recorder).BytesLeftOver(), 0);
  }
  if (expected == BlockEnding::Exact) {
    EXPECT_TRUE(recorder.damaged.empty());
  } else {
    ASSERT_EQ(recorder.damaged.size(), 1u);
    EXPECT_EQ(recorder.damaged[0], std::make_tuple(Section::Scripts, 2, expected));
  }
  EXPECT_EQ(recorder.content.scripts.at(2)->code, script.code);
}

// The faults of EightBlockEnd, by number.
constexpr const char* kBlockFaults[] = {"Exact", "BytesLeftOver", "NoChecksum", "WrongChecksum"};

// The script block's fields before its code: flag, name "scr_score", time, version, length.
constexpr std::size_t kBeforeCode = 4 + 4 + 9 + 8 + 4 + 4;

INSTANTIATE_TEST_SUITE_P(
    Sizes, EightBlockEnd,
    ::testing::Combine(::testing::Values(LongField{"Short", 10},
                                         LongField{"EndsAtAPiece", 65536 - kBeforeCode},
                                         LongField{"OnePiece", 65536},
                                         LongField{"SeveralPieces", 300000}),
                       ::testing::Values(0, 1, 2, 3)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "_" + kBlockFaults[std::get<1>(info.param)];
    });

// --- The tree's roots and the file's end -----------------------------------------------------

TEST_F(SectionFile, A600TreeWithTheExtensionPackagesRootReadsTwelveRoots) {
  Project p = WithSections(600);
  p.sections->tree.push_back(sections::TreeNode{0, 3, 13, 0, "Extension Packages", 0});
  SectionRecorder recorder;
  EXPECT_EQ(Read(fixture::Serialize(p), recorder).BytesLeftOver(), 0);
  EXPECT_EQ(recorder.content.tree, p.sections->tree);
}

TEST_F(SectionFile, A600TreeWithAnotherTwelfthRootIsALayoutFailure) {
  for (const sections::TreeNode& twelfth :
       {sections::TreeNode{0, 1, 5, 0, "Other", 0}, sections::TreeNode{0, 3, 13, 0, "Ext", 1}}) {
    Project p = WithSections(600);
    p.sections->tree.push_back(twelfth);
    if (twelfth.children) p.sections->tree.push_back(sections::TreeNode{1, 3, 13, 0, "pkg", 0});
    SectionRecorder recorder;
    const auto kind = fixture::FailureKindOf([&] { Read(fixture::Serialize(p), recorder); });
    EXPECT_TRUE(kind == WalkFailureKind::Layout || kind == WalkFailureKind::NotEstablished)
        << twelfth.name;
  }
}

// Bytes after the resource tree are left over (a 600 file reads them as a twelfth root).
TEST_P(SectionsEveryVersion, BytesAfterTheTreeAreLeftOver) {
  Project p = WithSections(GetParam());
  p.trailing = "tail";
  SectionRecorder recorder;
  if (GetParam() == 600) {
    const auto kind = fixture::FailureKindOf([&] { Read(fixture::Serialize(p), recorder); });
    EXPECT_TRUE(kind == WalkFailureKind::CutShort || kind == WalkFailureKind::Layout ||
                kind == WalkFailureKind::NotEstablished);
  } else {
    EXPECT_EQ(Read(fixture::Serialize(p), recorder).BytesLeftOver(), 4);
  }
}

// --- Memory ----------------------------------------------------------------------------------

// Entries are handed out element by element: a room of many instances, an object of many
// actions and a tree nested deeper than any stack cost no memory that grows with them.
TEST_P(SectionsEveryVersion, LongListsAreHandedOutOneAtATime) {
  Project p = WithSections(GetParam());
  fixture::RoomItem& room = *p.sections->rooms[0];
  constexpr int kInstances = 20000;
  for (int i = 0; i < kInstances; ++i) {
    room.instances.push_back(sections::RoomInstance{i + 2, i % 640, i / 640, 1, 100003 + i, "", false});
  }
  fixture::EventItem& create = p.sections->objects[1]->events[0];
  for (int i = 1; i < 5000; ++i) {
    create.actions.push_back(create.actions.front());
    create.actions.back().index = i;
  }
  // 100000 groups, each the only child of the one before, under the Rooms root.
  constexpr int kDepth = 100000;
  auto rooms_root = std::find_if(p.sections->tree.begin(), p.sections->tree.end(),
                                 [](const sections::TreeNode& n) { return n.name == "Rooms"; });
  rooms_root->children += 1;
  std::vector<sections::TreeNode> chain;
  for (int d = 1; d <= kDepth; ++d) {
    chain.push_back(sections::TreeNode{d, 2, 4, 0, "g", d < kDepth ? 1 : 0});
  }
  p.sections->tree.insert(rooms_root + 2, chain.begin(), chain.end());
  const Bytes bytes = fixture::Serialize(p);

  struct Counting final : public sections::SectionItems {
    std::int64_t instances = 0, actions = 0;
    std::int32_t deepest = 0;
    void BeginSection(Section, std::int32_t) override {}
    void EndSection(Section) override {}
    void Path(const sections::PathEntry&) override {}
    void PathPoint(const sections::PathPoint&) override {}
    void Script(const sections::ScriptEntry&) override {}
    void DataFileContent(const sections::DataFileEntry&, ProjectReader& in) override {
      sections::PassBlock(in);
    }
    void DataFile(const sections::DataFileEntry&) override {}
    void Font(const sections::FontEntry&) override {}
    void Timeline(const sections::TimelineEntry&) override {}
    void Moment(const sections::TimelineMoment&) override {}
    void Object(const sections::ObjectEntry&) override {}
    void Event(const sections::ObjectEvent&) override {}
    void Action(const sections::Action&) override { ++actions; }
    void Room(const sections::RoomEntry&) override {}
    void Instance(const sections::RoomInstance&) override { ++instances; }
    void Tile(const sections::RoomTile&) override {}
    void Editor(const sections::RoomEditor&) override {}
    void DamagedBlock(Section, std::int32_t, BlockEnding) override {}
    void EndEntry(Section, std::int32_t) override {}
    void LastIds(const sections::LastIds&) override {}
    void ExtensionPackage(const sections::ListItem&) override {}
    void GameInformation(const sections::GameInformation&) override {}
    void LibraryCreationCode(const sections::ListItem&) override {}
    void RoomOrder(const sections::RoomOrderItem&) override {}
    void Node(const sections::TreeNode& node) override { deepest = std::max(deepest, node.depth); }
    void SetProgress(const ProjectReader&) override {}
  } counting;
  fixture::WriteFile(path_, bytes);
  testing_support::LargestAllocation largest;
  EXPECT_EQ(sections::ReadWholeProject(path_, counting).BytesLeftOver(), 0);
  // The tree's list of children still to come holds one int per level; the vector that
  // holds it grows by doubling.
  EXPECT_LE(largest.Bytes(), std::max<std::size_t>(kFixedBuffers, 2 * 4 * kDepth));
  EXPECT_EQ(counting.instances, kInstances + 2);
  EXPECT_GE(counting.actions, 5000);
  EXPECT_EQ(counting.deepest, kDepth);
}

}  // namespace
}  // namespace korvane
