// The walk of every format version (500 to 810) under AcceptedVersions::All: each layout
// gives the same tree, headings, item lines and summary for the same project, and fails
// the same way on damaged or cut files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "gm6_fixture.h"
#include "header_check.h"
#include "project_walk.h"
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
    return ExtractResources(*window_, options).end;
  }

  std::string Resource() const { return dir_ / "out/gra.gmk_(zasoby)"; }

  Files FilesOnDisk() const {
    Files files;
    if (!fixture::Exists(Resource())) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Resource())) {
      if (entry.is_regular_file()) {
        files[std::filesystem::relative(entry.path(), Resource()).string()] =
            fixture::ReadFile(entry.path().string());
      }
    }
    return files;
  }

  fixture::TempDir dir_;
  std::unique_ptr<fixture::RecordingWindow> window_;
  std::vector<fixture::Mark> marks_;
  std::int64_t size_ = 0;
};

class VersionWalk : public WalkAnyVersion, public ::testing::WithParamInterface<std::int32_t> {};

// The pixels of a BMP written from BGRA rows: the rows after the 138 header bytes, put
// back top row first.
Bytes TopDownPixels(const Bytes& bmp, std::int32_t width, std::int32_t height) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (bmp.size() != 138 + row * height || bmp.compare(0, 2, "BM") != 0) return "not a BMP: " + bmp;
  Bytes pixels;
  for (std::int32_t y = height; y-- > 0;) pixels += bmp.substr(138 + y * row, row);
  return pixels;
}

// An image's file: the stored .bmp for versions up to 7, the pixels for 8.x.
Bytes ImageOf(std::int32_t version, const Bytes& file, std::int32_t width, std::int32_t height) {
  return IsEight(version) ? TopDownPixels(file, width, height) : file;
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
  EXPECT_EQ(window_->StyledLog(), (std::vector<std::string>{
                                      "bold:Obrazy z loadingu",
                                      "plain: Back progress bar image",
                                      "plain: Front progress bar image",
                                      "plain: Loading image",
                                      "bold:Ikona:",
                                      "plain: Jest.",
                                      "bold:Soundy:",
                                      "plain: snd_boom (snd_boom.wav)",
                                      "bold:Sprity:",
                                      "plain: spr_hero",
                                      "plain:   Subimage 0",
                                      "plain:   Subimage 1",
                                      "bold:Backgroundy:",
                                      "plain: bg_sky",
                                  }));
  Files files = FilesOnDisk();
  const bool eight = IsEight(version);
  EXPECT_EQ(ImageOf(version, files["Sprity/spr_hero_0.bmp"], 2, 2),
            eight ? fixture::BgraPixels(2, 2) : "hero 0");
  EXPECT_EQ(ImageOf(version, files["Sprity/spr_hero_1.bmp"], 2, 2),
            eight ? fixture::BgraPixels(2, 2) : "hero 1");
  EXPECT_EQ(ImageOf(version, files["Backgroundy/bg_sky.bmp"], 3, 1),
            eight ? fixture::BgraPixels(3, 1) : "sky");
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
    EXPECT_EQ(TopDownPixels(files["Sprity/s_2.bmp"], 2, 1), fixture::BgraPixels(2, 1));
    EXPECT_EQ(TopDownPixels(files["Backgroundy/sky.bmp"], 1, 2), fixture::BgraPixels(1, 2));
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
  EXPECT_EQ(TopDownPixels(files.at("Backgroundy/bg_sky.bmp"), 3, 1), fixture::BgraPixels(3, 1));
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
