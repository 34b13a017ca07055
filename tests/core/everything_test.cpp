// --everything over the fixture builder's projects, every version: the sections after the
// backgrounds give their files (code as it was stored, JSON that names each field as it was
// stored), their headings and lines in the log, and a bar that ends at the file's end; a
// file cut anywhere in them ends with the "Przerwano" line; without the option nothing of
// them is written.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

#include "gm6_fixture.h"
#include "run/project_walk.h"
#include "recording_window.h"

namespace korvane {
namespace {

constexpr char kCutShortLine[] = "Przerwano: plik projektu jest uszkodzony lub niekompletny.";

using fixture::Bytes;
using fixture::Project;
using Json = nlohmann::json;

Project WithSections(std::int32_t version) {
  Project project = fixture::CompleteProject(version);
  project.sections = fixture::CompleteSections(version);
  return project;
}

class Everything : public ::testing::TestWithParam<std::int32_t> {
 protected:
  WalkReport Walk(const Bytes& bytes, bool everything = true) {
    std::filesystem::remove_all(dir_ / "out");
    fixture::WriteFile(dir_ / "gra.gmk", bytes);
    std::filesystem::create_directory(dir_ / "out");
    window_ = std::make_unique<fixture::RecordingWindow>(dir_ / "gra.gmk", dir_ / "out");
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = everything;
    return ExtractResources(*window_, options);
  }
  std::map<std::string, Bytes> Files() const {
    return fixture::FilesBelow(dir_ / "out/gra.gmk_(zasoby)");
  }
  Json JsonFile(const std::string& path) const { return Json::parse(Files().at(path)); }

  fixture::TempDir dir_;
  std::unique_ptr<fixture::RecordingWindow> window_;
};

TEST_P(Everything, WritesEachSectionsFilesWithTheValuesStored) {
  const std::int32_t version = GetParam();
  const Bytes bytes = fixture::Serialize(WithSections(version));
  const WalkReport report = Walk(bytes);
  ASSERT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
  const auto files = Files();
  EXPECT_EQ(files.at("Skrypty/scr_move.gml"), "x += hspeed;\r\nif (x > room_width) x = 0;");
  EXPECT_EQ(files.at("Skrypty/scr_score.gml"), "score += argument0;\r\n");
  EXPECT_EQ(files.at("Obiekty/obj_player--Create.gml"), "hp = 3;\r\nalarm[0] = room_speed;");
  EXPECT_EQ(files.at("Obiekty/obj_player--Key_press__Space.gml"), "vspeed = -8;");
  EXPECT_EQ(files.at("Obiekty/obj_player--Other__Game_start.gml"), "score = 0;\r\nlives = 3;");
  EXPECT_EQ(files.at("Roomy/rm_level1--kod_utworzenia.gml"), "global.level = 1;");
  EXPECT_EQ(files.at("Roomy/rm_level1--instancja_100002.gml"), "image_speed = 0;");
  EXPECT_EQ(files.count("Roomy/rm_level1--instancja_100001.gml"), 0u);  // no code
  EXPECT_EQ(files.at("Projekt/informacje_o_grze.rtf"),
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Press space to jump.\\par}");

  const Json player = JsonFile("Obiekty/obj_player.json");
  EXPECT_EQ(player["depth"], -10);
  EXPECT_EQ(player["persistent"], true);
  EXPECT_EQ(player["mask"], 2);
  EXPECT_EQ(player["events"][0]["name"], "Create");
  EXPECT_EQ(player["events"][0]["actions"][0]["code_file"], "obj_player--Create.gml");
  bool collision = false;
  for (const Json& event : player["events"]) {
    if (event["type"] == 4) {
      collision = true;
      EXPECT_EQ(event["name"], "Collision with obj_wall");
      EXPECT_EQ(event["actions"][1]["arguments"][1], "1");
    }
  }
  EXPECT_TRUE(collision);
  const Json room = JsonFile("Roomy/rm_level1.json");
  EXPECT_EQ(room["caption"], "Level 1");
  EXPECT_EQ(room["instances"][1]["x"], 320);
  EXPECT_EQ(room["instances"][1]["locked"], true);
  EXPECT_EQ(room["isometric"].is_null(), version == 500 || version == 510);
  const Json path = JsonFile("Pathy/pth_patrol.json");
  EXPECT_EQ(path["closed"], true);
  EXPECT_EQ(path["snap_x"], 16);
  EXPECT_EQ(JsonFile("Timeliny/tl_intro.json")["moments"], 0);
  EXPECT_EQ(files.count("Fonty/fnt_score.json"), version < 600 ? 0u : 1u);
  if (version >= 600) {
    EXPECT_EQ(JsonFile("Fonty/fnt_score.json")["first_character"], 32);
  }
  const Json project = JsonFile("Projekt/projekt.json");
  EXPECT_EQ(project["last_ids"]["instance"], 100002);
  EXPECT_EQ(project["library_creation_code"][1], "global.debug = false;");
  EXPECT_EQ(project.contains("extension_packages"), version >= 700);
  const Json tree = JsonFile("Projekt/drzewo_zasobow.json");
  EXPECT_EQ(tree["nodes"][11]["name"], "scr_move");
  EXPECT_EQ(tree["nodes"][11]["depth"], 2);

  const auto log = window_->StyledLog();
  for (const char* heading : {"bold:Pathy:", "bold:Skrypty:", "bold:Timeliny:", "bold:Obiekty:",
                              "bold:Roomy:", "bold:Projekt:"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), heading), log.end()) << heading;
  }
  EXPECT_NE(std::find(log.begin(), log.end(), "plain:   Key press: Space"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "plain:   Instancja 100002"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), std::string("plain:") + kCutShortLine), log.end());
  // The summary counts every file written.
  EXPECT_EQ(report.written, static_cast<std::int64_t>(files.size()));
}

TEST_P(Everything, BytesAfterTheLastSectionAreNamedAndNoFault) {
  // A 600 tree takes a twelfth root when bytes follow its eleventh: there they are read.
  if (GetParam() == 600) GTEST_SKIP() << "bytes after a 600 tree are read as a twelfth root";
  Project project = WithSections(GetParam());
  project.trailing = "left over";
  const WalkReport report = Walk(fixture::Serialize(project));
  EXPECT_EQ(report.end, WalkEnd::Completed);
  const auto lines = window_->LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Uwaga: po ostatniej sekcji plik ma jeszcze 9 bajtów.");
}

TEST_P(Everything, WithoutTheOptionNothingAfterTheBackgroundsIsWritten) {
  const Bytes bytes = fixture::Serialize(WithSections(GetParam()));
  Walk(bytes, false);
  for (const auto& [path, content] : Files()) {
    const std::string folder = path.substr(0, path.find('/'));
    EXPECT_TRUE(folder == "Obrazy z loadingu" || folder == "Ikona" || folder == "Soundy" ||
                folder == "Sprity" || folder == "Backgroundy")
        << path;
  }
}

// Cut at every 4th byte of the sections (every field of the layouts before 8.x begins on
// one; 8.x blocks are cut through at every such point too) and at the last byte: the walk
// ends cut short, with the "Przerwano" line last, and the files before the cut written.
TEST_P(Everything, ACutAnywhereInTheSectionsEndsWithTheCutShortLine) {
  const std::int32_t version = GetParam();
  Project without = fixture::CompleteProject(version);
  const auto start = static_cast<std::int64_t>(fixture::Serialize(without).size());
  const Bytes bytes = fixture::Serialize(WithSections(version));
  const auto size = static_cast<std::int64_t>(bytes.size());
  ASSERT_GT(size, start);
  int cuts = 0;
  for (std::int64_t cut = start; cut < size; cut += (cut + 1 == size ? 1 : 4)) {
    const std::int64_t at = std::min(cut, size - 1);
    const WalkReport report = Walk(bytes.substr(0, static_cast<std::size_t>(at)));
    ASSERT_EQ(report.end, WalkEnd::CutShort) << "cut at " << at << " of " << size;
    const auto lines = window_->LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kCutShortLine) << "cut at " << at;
    ++cuts;
    if (at == size - 1) break;
  }
  EXPECT_GT(cuts, 10);
}

INSTANTIATE_TEST_SUITE_P(Versions, Everything, ::testing::ValuesIn(fixture::kAllVersions),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korvane
