// manifest.json (--manifest): what it says about fixtures of every layout, about walks cut
// short or stopped, what becomes of it when it cannot be written, and names no encoding
// can take whole. Every manifest made here goes through scripts/validate-manifest: valid
// against docs/manifest.schema.json, and listing exactly the files on disk.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "eight_items.h"
#include "gm6_fixture.h"
#include "hostile_run.h"
#include "common/name_text.h"
#include "manifest_validation.h"
#include "writing/resource_output.h"

namespace korvane::hostile {
namespace {

using fixture::Block;
using fixture::Bytes;
using Json = nlohmann::json;
using testing_support::ExpectValid;
using testing_support::Shell;

Json ReadManifest(const std::string& path) {
  return Json::parse(fixture::ReadFile(path));  // throws on anything but valid UTF-8 JSON
}

bool Eight(std::int32_t v) { return v >= 800; }
bool Five(std::int32_t v) { return v < 600; }

// The complete project of `version` with every property set, a deleted sound before the
// real one, and a sprite of three slots whose middle one is empty.
fixture::Project Described(std::int32_t version) {
  fixture::Project p = fixture::CompleteProject(version);
  p.sounds[0].properties =
      SoundProperties{.kind = 1, .effects = 5, .volume = 0.25, .pan = -0.5, .preload = false};
  p.sounds.insert(p.sounds.begin(), fixture::Sound{false, "", "", {}});
  p.sprites[0].properties = SpriteProperties{
      .width = 2, .height = 2, .origin_x = 3, .origin_y = -4,
      .bounding_box = BoundingBox{1, 14, 30, 2}, .bounding_box_mode = 2, .transparent = true,
      .smooth_edges = true, .preload = true, .precise_collision = true, .mask_shape = 0};
  p.sprites[0].width = p.sprites[0].height = 2;
  const fixture::Slot image = p.sprites[0].subimages[0];
  p.sprites[0].subimages = {image, std::nullopt, image};
  p.backgrounds[0].properties = BackgroundProperties{
      .width = 3, .height = 1, .transparent = false, .tiling = Tiling{true, 8, 6, 1, 2, 3, 4}};
  p.backgrounds[0].width = 3;
  p.backgrounds[0].height = 1;
  return p;
}

class ManifestRun : public HostileRun {
 public:
  RunResult RunManifest() {
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.manifest = true;
    options.stop = &stop;
    return RunWith(options);
  }
  std::string manifest() const { return resource() + "/manifest.json"; }

  // Runs with --manifest: the run must end as `outcome` having written its manifest, which
  // must be valid; what the run returned goes to `result`, the manifest read to `json`.
  void RunExpecting(RunOutcome outcome) {
    result = RunManifest();
    ASSERT_EQ(result.outcome, outcome);
    ASSERT_TRUE(result.walk.manifest && result.walk.manifest->written());
    ExpectValid(manifest());
    json = ReadManifest(manifest());
  }

  // Runs with --manifest where the manifest cannot be written: the run must end as one whose
  // files were not all written, the manifest's write having failed with `failure`.
  void RunExpectingNotWritten(WriteFailure failure) {
    result = RunManifest();
    EXPECT_EQ(result.outcome, RunOutcome::WalkNotAllWritten);
    ASSERT_TRUE(result.walk.manifest);
    EXPECT_EQ(result.walk.manifest->failure, failure);
  }

  std::atomic<bool> stop{false};
  RunResult result{RunOutcome::UnexpectedError, {}};
  Json json;
};

class ManifestOfEachLayout : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ManifestOfEachLayout, DescribesEveryEntryAndFileInFileOrder) {
  const std::int32_t v = GetParam();
  ManifestRun run;
  run.WriteProject(fixture::Serialize(Described(v)));
  ASSERT_NO_FATAL_FAILURE(run.RunExpecting(RunOutcome::WalkCompleted));
  const RunResult& result = run.result;
  const Json& m = run.json;

  EXPECT_EQ(m["$schema"], "urn:korvane:manifest:1");
  EXPECT_EQ(m["project"], kProject);
  EXPECT_EQ(m["format_version"], v);
  EXPECT_EQ(m["name_encoding"], v == 810 ? "UTF-8" : "CP1250");
  EXPECT_EQ(m["complete"], true);
  EXPECT_TRUE(m["stopped"].is_null());
  EXPECT_EQ(m["files_written"], result.walk.written);
  EXPECT_EQ(m["files_not_written"], 0);

  EXPECT_EQ(m["loading"]["bar_mode"], 2);
  EXPECT_EQ(m["loading"]["back_bar"]["path"], "Obrazy z loadingu/BackLoadingBar.bmp");
  EXPECT_EQ(m["loading"]["loading_image"]["written"], true);
  EXPECT_EQ(m["icon"]["path"], "Ikona/ikona.ico");

  // The deleted sound is no entry.
  ASSERT_EQ(m["sounds"].size(), 1u);
  const Json& sound = m["sounds"][0];
  EXPECT_EQ(sound["name"], "snd_boom");
  EXPECT_EQ(sound["kind"], 1);
  EXPECT_EQ(sound["extension"], ".wav");
  EXPECT_EQ(sound["preload"], false);
  EXPECT_EQ(sound["file"]["path"], "Soundy/snd_boom--" + sound["stored_fragment"].get<std::string>());
  if (Five(v)) {
    EXPECT_EQ(sound["stored_name"], "snd_boom.wav");  // no file name stored
    EXPECT_TRUE(sound["volume"].is_null() && sound["pan"].is_null() && sound["effects"].is_null());
  } else {
    EXPECT_EQ(sound["stored_name"], "boom.wav");
    EXPECT_EQ(sound["volume"], 0.25);
    EXPECT_EQ(sound["pan"], -0.5);
    EXPECT_EQ(sound["effects"], 5);
  }

  ASSERT_EQ(m["sprites"].size(), 1u);
  const Json& sprite = m["sprites"][0];
  EXPECT_EQ(sprite["fragment"], "spr_hero");
  EXPECT_EQ(sprite["width"], 2);
  EXPECT_EQ(sprite["origin"], (Json{{"x", 3}, {"y", -4}}));
  EXPECT_EQ(sprite["bounding_box"],
            (Json{{"left", 1}, {"right", 14}, {"bottom", 30}, {"top", 2}}));
  EXPECT_EQ(sprite["bounding_box_mode"], 2);
  EXPECT_EQ(sprite["precise_collision"], true);
  EXPECT_EQ(sprite["subimage_count"], 3);
  ASSERT_EQ(sprite["subimages"].size(), 3u);
  EXPECT_EQ(sprite["subimages"][0]["path"], "Sprity/spr_hero_0.bmp");
  EXPECT_TRUE(sprite["subimages"][1].is_null());
  EXPECT_EQ(sprite["subimages"][2]["path"], "Sprity/spr_hero_2.bmp");
  if (Eight(v)) {
    EXPECT_TRUE(sprite["transparent"].is_null());
    EXPECT_EQ(sprite["mask_shape"], 0);
  } else {
    EXPECT_EQ(sprite["transparent"], true);
    EXPECT_EQ(sprite["preload"], true);
    EXPECT_TRUE(sprite["mask_shape"].is_null());
  }
  EXPECT_EQ(sprite["smooth_edges"], Five(v) || Eight(v) ? Json(nullptr) : Json(true));

  ASSERT_EQ(m["backgrounds"].size(), 1u);
  const Json& background = m["backgrounds"][0];
  EXPECT_EQ(background["width"], 3);
  EXPECT_EQ(background["file"]["path"], "Backgroundy/bg_sky.bmp");
  if (Five(v)) {
    EXPECT_TRUE(background["tile_set"].is_null());
  } else {
    EXPECT_EQ(background["tile_set"]["use"], true);
    EXPECT_EQ(background["tile_set"]["vertical_separation"], 4);
  }
  EXPECT_EQ(background["transparent"], Eight(v) ? Json(nullptr) : Json(false));
}

// The run itself is the same with and without the manifest: the window's operations and
// every item's file.
TEST_P(ManifestOfEachLayout, ChangesNothingElseTheRunDoes) {
  const Bytes project = fixture::Serialize(Described(GetParam()));
  ManifestRun with, without;
  with.WriteProject(project);
  without.WriteProject(project);
  with.RunManifest();
  RunOptions plain;
  plain.accepted = AcceptedVersions::All;
  without.RunWith(plain);
  EXPECT_EQ(with.window.operations, without.window.operations);
  auto files = with.ResourceFiles();
  EXPECT_EQ(files.erase("manifest.json"), 1u);
  EXPECT_EQ(files, without.ResourceFiles());
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, ManifestOfEachLayout,
                         ::testing::ValuesIn(fixture::kAllVersions));

// A file cut at points all through it: the manifest is written, says the walk did not
// complete, where it stopped and why (as the walk reports it), and lists exactly the files
// the cut walk left.
class CutShortManifest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(CutShortManifest, SaysWhereTheWalkStoppedAndListsWhatItLeft) {
  const std::int32_t v = GetParam();
  std::vector<fixture::Mark> marks;
  const Bytes bytes = fixture::Serialize(Described(v), &marks);
  for (std::size_t k = 0; k < marks.size(); k += 2) {
    const std::int64_t cut = marks[k].offset - 1;
    if (cut <= 8) continue;
    SCOPED_TRACE(marks[k].name);
    ManifestRun run;
    run.WriteProject(bytes.substr(0, static_cast<std::size_t>(cut)));
    ASSERT_NO_FATAL_FAILURE(run.RunExpecting(RunOutcome::WalkCutShort));
    const RunResult& result = run.result;
    const Json& m = run.json;
    EXPECT_EQ(m["complete"], false);
    EXPECT_EQ(m["stopped"]["how"], "cut-short");
    EXPECT_EQ(m["stopped"]["reason"], result.walk.stop_reason);
    EXPECT_EQ(m["stopped"]["at_byte"], result.walk.stopped_at);
    EXPECT_NE(result.walk.stop_reason.find("at byte " + std::to_string(result.walk.stopped_at)),
              std::string::npos);
  }
}

// Up to 7.x a subimage whose block the file ends inside is listed, without a file.
TEST_P(CutShortManifest, AnImageTheFileEndsInsideIsListedAsNotRead) {
  const std::int32_t v = GetParam();
  if (Eight(v)) GTEST_SKIP() << "8.x: the whole entry is one block, refused before it begins";
  std::vector<fixture::Mark> marks;
  const Bytes bytes = fixture::Serialize(Described(v), &marks);
  ManifestRun run;
  run.WriteProject(bytes.substr(0, static_cast<std::size_t>(
                                       fixture::MarkOffset(marks, "sprite[0].slot[2]") - 2)));
  ASSERT_NO_FATAL_FAILURE(run.RunExpecting(RunOutcome::WalkCutShort));
  const Json& m = run.json;
  const Json& subimages = m["sprites"][0]["subimages"];
  ASSERT_EQ(subimages.size(), 3u);
  EXPECT_EQ(subimages[0]["written"], true);
  EXPECT_TRUE(subimages[1].is_null());
  EXPECT_EQ(subimages[2], (Json{{"path", nullptr}, {"written", false}, {"failure", "not-read"},
                                {"message", nullptr}}));
  EXPECT_TRUE(m["backgrounds"].empty());
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CutShortManifest, ::testing::ValuesIn(fixture::kAllVersions));

// A run asked to stop (a signal) still leaves its manifest: it describes what the stopped
// run left, which is the point of having one.
TEST(StoppedManifest, IsWrittenAfterTheStopAndSaysSo) {
  ManifestRun run;
  run.WriteEightItems();
  run.AfterLogLine(texts::kHeadingSprites, [&] { run.stop = true; });
  ASSERT_NO_FATAL_FAILURE(run.RunExpecting(RunOutcome::WalkStopped));
  const Json& m = run.json;
  EXPECT_EQ(m["complete"], false);
  EXPECT_EQ(m["stopped"]["how"], "stopped");
  EXPECT_EQ(m["files_written"], 5);
  // The sprite had begun; its first subimage was read but not written.
  ASSERT_EQ(m["sprites"].size(), 1u);
  EXPECT_EQ(m["sprites"][0]["subimages"],
            (Json::array({Json{{"path", nullptr}, {"written", false}, {"failure", "stopped"},
                               {"message", nullptr}}})));
}

// ---------------------------------------------------------------------------------------
// The manifest cannot be written. The items' files and the window are as without it; the
// run ends as one whose files were not all written (exit status 6 at the command line,
// which names the manifest on standard error).

TEST(ManifestNotWritten, AFolderInItsPlaceLeavesTheItemsAndEndsAsNotAllWritten) {
  ManifestRun run;
  run.WriteEightItems();
  std::filesystem::create_directories(run.manifest());
  ASSERT_NO_FATAL_FAILURE(run.RunExpectingNotWritten(WriteFailure::FolderInTheWay));
  run.ExpectWalkFinished(8, 0);
  EXPECT_EQ(HostileRun::Readable(run.ResourceFiles()),
            HostileRun::Readable(EightFilesExcept({})));
  EXPECT_TRUE(std::filesystem::is_directory(run.manifest()));
}

// Real conditions in a private mount namespace: a read-only output folder, and a disk
// with an inode for every item's file but none for the manifest.
class ManifestMount : public ::testing::Test {
 protected:
  void Mount(const char* type, unsigned long flags, const char* options) {
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace";
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    if (type) {
      ASSERT_EQ(::mount("korvane-manifest", run_.output().c_str(), type, flags, options), 0)
          << std::strerror(errno);
    } else {
      ASSERT_EQ(::mount(run_.output().c_str(), run_.output().c_str(), nullptr, MS_BIND, nullptr), 0);
      ASSERT_EQ(::mount(nullptr, run_.output().c_str(), nullptr,
                        MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
          << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(run_.output().c_str(), MNT_DETACH);
  }
  ManifestRun run_;
  bool mounted_ = false;
};

TEST_F(ManifestMount, ReadOnlyOutputFolderGivesNoAccess) {
  run_.WriteEightItems();
  Mount(nullptr, 0, nullptr);
  ASSERT_NO_FATAL_FAILURE(run_.RunExpectingNotWritten(WriteFailure::NoAccess));
  run_.ExpectWalkFinished(0, 8);
  EXPECT_FALSE(std::filesystem::exists(run_.resource()));
}

TEST_F(ManifestMount, NoInodeLeftForTheManifestGivesNoSpace) {
  run_.WriteEightItems();
  // The mount's root, the resource folder, five subfolders and eight files.
  Mount("tmpfs", 0, "nr_inodes=15");
  ASSERT_NO_FATAL_FAILURE(run_.RunExpectingNotWritten(WriteFailure::NoSpace));
  run_.ExpectWalkFinished(8, 0);
  EXPECT_EQ(HostileRun::Readable(run_.ResourceFiles()),
            HostileRun::Readable(EightFilesExcept({})));
}

TEST(ManifestCommandLine, ANotWrittenManifestIsNamedOnStandardErrorWithStatus6) {
  HostileRun run;
  run.WriteEightItems();
  std::filesystem::create_directories(run.resource() + "/manifest.json");
  int status = 0;
  const std::string err = Shell(std::string("'") + KORVANE_CLI_PATH + "' --manifest --quiet '" +
                                    run.project() + "' '" + run.output() + "' 2>&1 >/dev/null",
                                &status);
  EXPECT_EQ(status, 6);
  EXPECT_EQ(err, "Wyciągnięto 8 plik(ów.)\nkorvane-cli: " + run.resource() +
                     "/manifest.json: not written (Is a directory)\nZapisano w: " + run.resource() + "\n")
      << err;
}

// ---------------------------------------------------------------------------------------
// Names as text: the bytes of each version's encoding, hostile ones included, always give
// valid UTF-8 and a manifest that validates.

struct NameCase {
  const char* label;
  std::int32_t version;
  Bytes stored;
  std::string text;  // UTF-8
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

const NameCase kNames[] = {
    {"cp1250_polish", 600, "\xAF\xF3\xB3\xE6 \x9C\x9F", "Żółć śź"},
    {"cp1250_unassigned_bytes", 701, "a\x81" "b\x98", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
    {"cp1250_in_5x", 530, "\x8A\x8D\xA5", "ŠŤĄ"},
    {"cp1250_in_8_0", 800, "\xEA\xB9", "ęą"},
    {"utf8_in_8_1", 810, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "Zażółć"},
    {"utf8_cut_sequence", 810, "a\xC5", "a\xEF\xBF\xBD"},
    {"utf8_overlong_and_surrogate", 810, "\xC0\xAF" "\xED\xA0\x80",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"controls_quotes_backslash", 600, Bytes("q\"\\\n\t\x01\x7F", 7), "q\"\\\n\t\x01\x7F"},
    {"nul_byte", 810, Bytes("a\0b", 3), std::string("a\0b", 3)},
};

class HostileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostileNames, DecodeIntoValidUtf8) {
  const NameCase& c = GetParam();
  EXPECT_EQ(DecodeName(c.stored, NameEncodingOf(c.version)), c.text);
}

TEST_P(HostileNames, AreTheManifestsStringsAndItStillValidates) {
  const NameCase& c = GetParam();
  fixture::Project p = fixture::CompleteProject(c.version);
  p.sprites[0].name = c.stored;
  p.sounds[0].name = c.stored;
  p.sounds[0].stored_name = c.stored + ".wav";
  ManifestRun run;
  run.WriteProject(fixture::Serialize(p));
  ASSERT_NO_FATAL_FAILURE(run.RunExpecting(RunOutcome::WalkCompleted));
  const Json& m = run.json;
  EXPECT_EQ(m["sprites"][0]["name"], c.text);
  EXPECT_EQ(m["sounds"][0]["name"], c.text);
  if (!Five(c.version)) {
    EXPECT_EQ(m["sounds"][0]["stored_name"], c.text + ".wav");
  }
  // The fragment is the file name's: bytes made safe one for one.
  EXPECT_EQ(m["sprites"][0]["fragment"], SafeFileName(std::string_view(c.stored)));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvane::hostile
