// The walk of every format version (500 to 810) under AcceptedVersions::All: each layout
// gives the same tree, headings, item lines and summary for the same project, and fails
// the same way on damaged or cut files.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "gm6_fixture.h"
#include "reading/header_check.h"
#include "run/project_walk.h"
#include "recording_window.h"

namespace korvane {
namespace {

constexpr char kCutShortLine[] = "Przerwano: plik projektu jest uszkodzony lub niekompletny.";

using fixture::Background;
using fixture::Block;
using fixture::Bytes;
using fixture::Project;
using fixture::Slot;
using fixture::Sound;
using fixture::Sprite;
using Files = std::map<std::string, Bytes>;

bool IsEight(std::int32_t version) { return version >= 800; }

class WalkAnyVersion : public ::testing::Test {
 protected:
  WalkEnd Walk(const Project& project, AcceptedVersions accepted = AcceptedVersions::All) {
    return WalkBytes(fixture::Serialize(project, &marks_), accepted);
  }

  WalkEnd WalkBytes(const Bytes& bytes, AcceptedVersions accepted = AcceptedVersions::All) {
    size_ = static_cast<std::int64_t>(bytes.size());
    std::filesystem::remove_all(dir_ / "out");
    fixture::WriteFile(dir_ / "gra.gmk", bytes);
    std::filesystem::create_directory(dir_ / "out");
    window_ = std::make_unique<fixture::RecordingWindow>(dir_ / "gra.gmk", dir_ / "out");
    RunOptions options;
    options.accepted = accepted;
    report_ = ExtractResources(*window_, options);
    return report_.end;
  }

  std::string Resource() const { return dir_ / "out/gra.gmk_(zasoby)"; }

  Files FilesOnDisk() const { return fixture::FilesBelow(Resource()); }

  fixture::TempDir dir_;
  std::unique_ptr<fixture::RecordingWindow> window_;
  std::vector<fixture::Mark> marks_;
  std::int64_t size_ = 0;
  WalkReport report_;
};

class VersionWalk : public WalkAnyVersion, public ::testing::WithParamInterface<std::int32_t> {};

// An image's file as compared: the stored .bmp for versions up to 7; for 8.x what the BMP
// shows, its size and pixels.
Bytes ImageOf(std::int32_t version, const Bytes& file) {
  return IsEight(version) ? fixture::BmpPixels(file) : file;
}

// The pixels of fixture::BgraPixels as BmpPixels shows their BMP.
Bytes Shown(std::int32_t width, std::int32_t height) {
  return fixture::ShownImage(width, height, fixture::BgraPixels(width, height));
}

// The complete project of the fixture builder; the sound's stored name is what 5.x makes
// of its name and extension, so that every version gives the same line.
Project Complete(std::int32_t version) {
  Project p = fixture::CompleteProject(version);
  p.sounds[0].stored_name = "snd_boom.wav";
  return p;
}

TEST_P(VersionWalk, CompleteProjectGivesTheSameLogTreeAndSummaryAsVersion600) {
  const std::int32_t version = GetParam();
  ASSERT_EQ(Walk(Complete(version)), WalkEnd::Completed);
  EXPECT_EQ(window_->StyledLog(), fixture::CompleteProjectLog("snd_boom.wav"));
  Files files = FilesOnDisk();
  const bool eight = IsEight(version);
  EXPECT_EQ(ImageOf(version, files["Sprity/spr_hero_0.bmp"]), eight ? Shown(2, 2) : "hero 0");
  EXPECT_EQ(ImageOf(version, files["Sprity/spr_hero_1.bmp"]), eight ? Shown(2, 2) : "hero 1");
  EXPECT_EQ(ImageOf(version, files["Backgroundy/bg_sky.bmp"]), eight ? Shown(3, 1) : "sky");
  files.erase("Sprity/spr_hero_0.bmp");
  files.erase("Sprity/spr_hero_1.bmp");
  files.erase("Backgroundy/bg_sky.bmp");
  EXPECT_EQ(files, (Files{
                       {"Obrazy z loadingu/BackLoadingBar.bmp", "back bar pixels"},
                       {"Obrazy z loadingu/FrontLoadingBar.bmp", "front bar pixels"},
                       {"Obrazy z loadingu/LoadingImage.bmp", "loading image pixels"},
                       {"Ikona/ikona.ico", Bytes("\x00\x00\x01\x00 icon", 10)},
                       {"Soundy/snd_boom--snd_boom.wav", "RIFF boom"},
                   }));
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 8 plik(ów.)");
}

// Deleted entries, entries without data, empty slots and a slot gap, in every section.
Project WithGaps(std::int32_t version) {
  const bool eight = IsEight(version);
  auto image = [&](const Bytes& tag, std::int32_t w, std::int32_t h) {
    return eight ? Block::Raw(fixture::BgraPixels(w, h)) : Block::Zlib(tag);
  };
  Project p;
  p.version = version;
  p.icon = Block::Raw("I");
  p.bar_mode = 2;  // both bars absent
  p.loading_flag = 1;  // and no loading image
  Sound deleted;
  deleted.present = false;
  Sound silent{true, "quiet", "quiet.wav", std::nullopt};
  Sound loud{true, "a b", "a b.wav", eight ? Block::Raw("RIFF") : Block::Zlib("RIFF")};
  p.sounds = {deleted, silent, loud};
  Sprite gone;
  gone.present = false;
  Sprite gappy{true, "s", {image("0", 2, 1), Slot(), image("2", 2, 1)}, {}, 2, 1};
  Sprite empty{true, "", {}, {}};
  p.sprites = {gone, gappy, empty};
  Background hidden;
  hidden.present = false;
  Background blank{true, "blank", {}, {}};
  Background sky{true, "sky", {image("sky", 1, 2)}, {}, 1, 2};
  p.backgrounds = {hidden, blank, sky};
  return p;
}

TEST_P(VersionWalk, GapsAndEmptyEntriesGiveTheSameLinesAndFiles) {
  const std::int32_t version = GetParam();
  ASSERT_EQ(Walk(WithGaps(version)), WalkEnd::Completed);
  EXPECT_EQ(window_->LogLines(), (std::vector<std::string>{
                                     "Obrazy z loadingu",
                                     "Ikona:",
                                     " Jest.",
                                     "Soundy:",
                                     // 5.x names a sound by its own name and extension
                                     version < 600 ? " a_b (a_b.wav)" : " a_b (a_b.wav)",
                                     "Sprity:",
                                     " s",
                                     "   Subimage 0",
                                     "   Subimage 2",
                                     " ",
                                     "Backgroundy:",
                                     " sky",
                                 }));
  Files files = FilesOnDisk();
  std::vector<std::string> names;
  for (const auto& [name, content] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Backgroundy/sky.bmp", "Ikona/ikona.ico",
                                             "Soundy/a_b--a_b.wav", "Sprity/s_0.bmp",
                                             "Sprity/s_2.bmp"}));
  if (IsEight(version)) {
    EXPECT_EQ(fixture::BmpPixels(files["Sprity/s_2.bmp"]), Shown(2, 1));
    EXPECT_EQ(fixture::BmpPixels(files["Backgroundy/sky.bmp"]), Shown(1, 2));
  } else {
    EXPECT_EQ(files["Sprity/s_2.bmp"], "2");
  }
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 5 plik(ów.)");
}

TEST_P(VersionWalk, ProgressFollowsTheReadPositionAndEndsFull) {
  const std::int32_t version = GetParam();
  ASSERT_EQ(Walk(Complete(version)), WalkEnd::Completed);
  std::vector<std::int32_t> marks{0};
  for (const auto& mark : marks_) {
    if (mark.name != "end") marks.push_back(static_cast<std::int32_t>(mark.offset));
  }
  marks.push_back(static_cast<std::int32_t>(size_));
  const std::vector<std::int32_t> positions = window_->ProgressPositions();
  if (!IsEight(version)) {
    EXPECT_EQ(positions, marks);
    return;
  }
  // Inside a compressed block the position is how far the inflater has read: never before
  // the block's start, never past its end (where its marks stand).
  ASSERT_EQ(positions.size(), marks.size());
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_LE(positions[i], marks[i]) << i;
  EXPECT_EQ(positions.back(), size_);
}

TEST_P(VersionWalk, CutAtEveryOffsetKeepsWhatWasWrittenAndEndsWithTheSummary) {
  const std::int32_t version = GetParam();
  const Bytes complete = fixture::Serialize(Complete(version));
  WalkBytes(complete);
  const std::vector<std::string> complete_log = window_->LogLines();
  const Files complete_files = FilesOnDisk();
  for (std::size_t cut = 0; cut < complete.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const WalkEnd result = WalkBytes(complete.substr(0, cut));
    auto log = window_->LogLines();
    // A walk cut short says so in its last line and in its summary.
    const bool cut_short = result == WalkEnd::CutShort;
    if (cut_short) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), kCutShortLine);
      log.pop_back();
    }
    ASSERT_LE(log.size(), complete_log.size());
    EXPECT_TRUE(std::equal(log.begin(), log.end(), complete_log.begin()));
    const Files files = FilesOnDisk();
    for (const auto& [path, content] : files) EXPECT_EQ(content, complete_files.at(path)) << path;
    // Only bytes the walk passes over unread may be missing from a walk that completes.
    if (result == WalkEnd::Completed) {
      EXPECT_EQ(log, complete_log);
      EXPECT_EQ(files, complete_files);
    }
    EXPECT_EQ(window_->position, window_->maximum);
    EXPECT_EQ(window_->LastStatus(), "Wyciągnięto " + std::to_string(files.size()) +
                                         (cut_short ? " plik(ów.), przerwano." : " plik(ów.)"));
  }
}

struct Hostile {
  const char* label;
  std::function<void(Project&)> edit;  // applied to the complete project
  std::string last_log_line;           // where the walk stops
  int count;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.label; }

class VersionHostile
    : public WalkAnyVersion,
      public ::testing::WithParamInterface<std::tuple<std::int32_t, Hostile>> {
 public:
  std::int32_t Version() const { return std::get<0>(GetParam()); }
};

TEST_P(VersionHostile, EndsTheWalkWhereTheDamageIsWithWhatWasWrittenKept) {
  const Hostile& c = std::get<1>(GetParam());
  Project p = Complete(Version());
  c.edit(p);
  EXPECT_EQ(Walk(p), WalkEnd::CutShort);
  const auto log = window_->LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], c.last_log_line);
  EXPECT_EQ(log.back(), kCutShortLine);
  EXPECT_EQ(FilesOnDisk().size(), static_cast<std::size_t>(c.count));
  EXPECT_EQ(window_->LastStatus(),
            "Wyciągnięto " + std::to_string(c.count) + " plik(ów.), przerwano.");
  EXPECT_EQ(window_->position, window_->maximum);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionHostile,
    ::testing::Combine(
        ::testing::ValuesIn(fixture::kAllVersions),
        ::testing::Values(
            Hostile{"NegativeIconLength", [](Project& p) { p.icon.DeclareLength(-1); }, "Ikona:", 3},
            Hostile{"IconLongerThanTheFile",
                    [](Project& p) { p.icon.DeclareLength(2147483647); }, "Ikona:", 3},
            Hostile{"NegativeSoundLength",
                    [](Project& p) { p.sounds[0].data->DeclareLength(-5); }, "Soundy:", 4},
            Hostile{"SubimageLongerThanTheFile",
                    [](Project& p) { p.sprites[0].subimages[1]->DeclareLength(2147483647); },
                    "   Subimage 0", 6},
            Hostile{"BackgroundImageLongerThanTheFile",
                    [](Project& p) { p.backgrounds[0].images[0]->DeclareLength(2147483000); },
                    "Backgroundy:", 7},
            Hostile{"NegativeSpriteImageLength",
                    [](Project& p) { p.sprites[0].subimages[0]->DeclareLength(-2147483647 - 1); },
                    " spr_hero", 5})),
    [](const auto& info) {
      return std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

class EightStop : public WalkAnyVersion, public ::testing::WithParamInterface<std::int32_t> {};

// 8.x: a walk that stops inside a compressed block says where in the project file: a byte
// of that block up to which its compressed bytes were inflated, not an offset in the block's
// inflated data or in its compressed stream. A large sound ahead of the sprites puts the
// sprite's block beyond every offset within it; the file is cut inside the second subimage
// once the first is written (a block is checked against the file's size when it opens).
TEST_P(EightStop, TheStopPositionIsInTheProjectFileInsideTheBlockThatRanOut) {
  Project p = Complete(GetParam());
  p.sounds[0].data = Block::Raw(fixture::Noise(300 * 1024));
  p.sprites[0].width = 256;
  p.sprites[0].height = 200;
  p.sprites[0].subimages = {Block::Raw(fixture::Noise(200 * 1024, 1)),
                            Block::Raw(fixture::Noise(200 * 1024, 2))};
  const Bytes bytes = fixture::Serialize(p, &marks_);
  // The sprite section: its version and count, then the sprite's block (length and data).
  const std::int64_t block_data = fixture::MarkOffset(marks_, "sounds") + 3 * 4;
  const std::int64_t cut = fixture::MarkOffset(marks_, "sprite[0]") - 1000;
  bool truncated = false;
  fixture::WriteFile(dir_ / "gra.gmk", bytes);
  std::filesystem::create_directory(dir_ / "out");
  fixture::RecordingWindow window(dir_ / "gra.gmk", dir_ / "out");
  window.after_operation = [&](const std::string& op) {
    if (op == "log.add    Subimage 0") truncated = ::truncate((dir_ / "gra.gmk").c_str(), cut) == 0;
  };
  RunOptions options;
  options.accepted = AcceptedVersions::All;

  const WalkReport report = ExtractResources(window, options);

  ASSERT_TRUE(truncated);
  EXPECT_EQ(report.end, WalkEnd::CutShort);
  const std::vector<std::string> log = window.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "   Subimage 0");
  EXPECT_EQ(log.back(), "Przerwano: plik projektu jest uszkodzony lub niekompletny.");
  long long position = -1, size = -1;
  ASSERT_EQ(std::sscanf(report.stop_reason.c_str(), "stopped at byte %lld of %lld: ", &position,
                        &size), 2)
      << report.stop_reason;
  // The first subimage's compressed bytes (it does not compress) were all inflated before
  // the second one's length was read; nothing beyond the end of the file was.
  EXPECT_GE(position, block_data + 200 * 1024) << report.stop_reason;
  EXPECT_LE(position, cut) << report.stop_reason;
}

INSTANTIATE_TEST_SUITE_P(Eight, EightStop, ::testing::Values(800, 810));

class CutAnywhere : public WalkAnyVersion,
                    public ::testing::WithParamInterface<std::tuple<std::int32_t, bool>> {};

// A file cut anywhere, its sections too (with --everything): the byte the stop names and the
// manifest's stop position lie within the file, also where the walk skipped past its end
// before the read that failed (a skip never looks at the file).
TEST_P(CutAnywhere, TheStopPositionIsNeverPastTheEndOfTheFile) {
  const auto& [version, everything] = GetParam();
  Project p = Complete(version);
  p.sections = fixture::CompleteSections(version);
  std::vector<fixture::Mark> marks;
  const Bytes whole = fixture::Serialize(p, &marks);
  // Every mark's offset less one (the file then ends one byte short of where an entry, a
  // slot or a section ends), at most 60 of them spread over the file, and the header cut.
  std::vector<std::size_t> cuts = {8, 30, 60};
  const std::size_t stride = std::max<std::size_t>(1, marks.size() / 60);
  for (std::size_t i = 0; i < marks.size(); i += stride) {
    if (marks[i].offset > 0) cuts.push_back(static_cast<std::size_t>(marks[i].offset) - 1);
  }
  for (const std::size_t cut : cuts) {
    if (cut >= whole.size()) continue;
    std::filesystem::remove_all(dir_ / "out");
    fixture::WriteFile(dir_ / "gra.gmk", whole.substr(0, cut));
    std::filesystem::create_directory(dir_ / "out");
    fixture::RecordingWindow window(dir_ / "gra.gmk", dir_ / "out");
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = everything;
    options.manifest = true;
    const WalkReport report = ExtractResources(window, options);
    if (report.end == WalkEnd::Completed) continue;  // a cut in what the walk never reads
    long long position = -1, size = -1;
    ASSERT_EQ(std::sscanf(report.stop_reason.c_str(), "stopped at byte %lld of %lld: ",
                          &position, &size), 2)
        << "cut " << cut << ": " << report.stop_reason;
    EXPECT_EQ(size, static_cast<long long>(cut)) << report.stop_reason;
    EXPECT_GE(position, 0) << "cut " << cut << ": " << report.stop_reason;
    EXPECT_LE(position, size) << "cut " << cut << ": " << report.stop_reason;
    EXPECT_LE(report.stopped_at, static_cast<std::int64_t>(cut)) << report.stop_reason;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, CutAnywhere,
    ::testing::Combine(::testing::ValuesIn(fixture::kAllVersions), ::testing::Bool()),
    [](const auto& info) {
      return std::to_string(std::get<0>(info.param)) +
             (std::get<1>(info.param) ? "_everything" : "_media");
    });

struct Mismatch {
  const char* label;
  std::int32_t width, height;
  std::size_t bytes;
};

class EightImageSize : public WalkAnyVersion,
                       public ::testing::WithParamInterface<std::tuple<std::int32_t, Mismatch>> {};

// 8.x: pixels that do not fill the declared size make a damaged image: an empty file, its
// line and the damaged-data line, counted as not written, and the walk goes on.
TEST_P(EightImageSize, ImageWhoseSizeDoesNotMatchItsDataIsADamagedItem) {
  const auto& [version, m] = GetParam();
  Project p = Complete(version);
  p.sprites[0].width = m.width;
  p.sprites[0].height = m.height;
  p.sprites[0].subimages = {Block::Raw(Bytes(m.bytes, 'p')), Block::Raw(Bytes(m.bytes, 'q'))};
  EXPECT_EQ(Walk(p), WalkEnd::Completed);
  const std::vector<std::string> log = window_->LogLines();
  const std::vector<std::string> sprites(std::find(log.begin(), log.end(), "Sprity:"), log.end());
  EXPECT_EQ(sprites, (std::vector<std::string>{"Sprity:", " spr_hero", "   Subimage 0",
                                               "   Uszkodzone dane, plik jest pusty.",
                                               "   Subimage 1",
                                               "   Uszkodzone dane, plik jest pusty.",
                                               "Backgroundy:", " bg_sky"}));
  const Files files = FilesOnDisk();
  EXPECT_EQ(files.at("Sprity/spr_hero_0.bmp"), "");
  EXPECT_EQ(files.at("Sprity/spr_hero_1.bmp"), "");
  EXPECT_EQ(fixture::BmpPixels(files.at("Backgroundy/bg_sky.bmp")), Shown(3, 1));
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 6 plik(ów.), nie zapisano 2.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EightImageSize,
    ::testing::Combine(::testing::Values(800, 810),
                       ::testing::Values(Mismatch{"OneByteShort", 2, 2, 15},
                                         Mismatch{"OnePixelOver", 2, 2, 20},
                                         Mismatch{"NegativeSize", -2, -2, 16},
                                         Mismatch{"NegativeWidth", -2, 2, 16},
                                         Mismatch{"ProductOverflows", 65536, 65536, 0},
                                         Mismatch{"NoPixels", 2, 2, 0})),
    [](const auto& info) {
      return std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

TEST_F(WalkAnyVersion, Version7WithNegativeJunkCountStopsBeforeAnyItem) {
  Project p = Complete(701);
  p.junk_before_seed = -1;
  p.junk_after_seed = 0;
  EXPECT_EQ(Walk(p), WalkEnd::CutShort);
  EXPECT_EQ(window_->LogLines(), std::vector<std::string>{kCutShortLine});
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 0 plik(ów.), przerwano.");
}

TEST_F(WalkAnyVersion, Version600GivesTheSameOperationsAndFilesWithAndWithoutTheOption) {
  const Project p = fixture::CompleteProject();
  Walk(p, AcceptedVersions::Gm6Only);
  const auto operations = window_->operations;
  const Files files = FilesOnDisk();
  Walk(p, AcceptedVersions::All);
  EXPECT_EQ(window_->operations, operations);
  EXPECT_EQ(FilesOnDisk(), files);
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, VersionWalk, ::testing::ValuesIn(fixture::kAllVersions));

TEST(AcceptedVersions, OnlyTheOptionOpensTheOtherVersionsAnd520StaysRefused) {
  for (const std::int32_t version : {499, 500, 510, 520, 530, 600, 601, 700, 701, 702, 800, 810, 820}) {
    EXPECT_EQ(IsAcceptedVersion(version, AcceptedVersions::Gm6Only), version == 600) << version;
    const bool known = std::find(std::begin(fixture::kAllVersions), std::end(fixture::kAllVersions),
                                 version) != std::end(fixture::kAllVersions);
    EXPECT_EQ(IsAcceptedVersion(version, AcceptedVersions::All), known) << version;
  }
}

}  // namespace
}  // namespace korvane
