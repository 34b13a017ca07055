// --everything over the fixture builder's projects, every version: the sections after the
// backgrounds give their files (code as it was stored, JSON that names each field as it was
// stored), their headings and lines in the log, and a bar that ends at the file's end; a
// file cut anywhere in them ends with the "Przerwano" line; without the option nothing of
// them is written.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include "gm6_fixture.h"
#include "run/project_walk.h"
#include "common/texts.h"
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
  // obj_wall, the first object, collides with obj_player, read after it.
  EXPECT_EQ(JsonFile("Obiekty/obj_wall.json")["events"][0]["name"], "Collision with obj_player");
  EXPECT_EQ(files.at("Obiekty/obj_wall--Collision_with_obj_player.gml"), "instance_destroy();");
  const Json room = JsonFile("Roomy/rm_level1.json");
  EXPECT_EQ(room["caption"], "Level 1");
  EXPECT_EQ(room["instances"][1]["x"], 320);
  EXPECT_EQ(room["instances"][1]["locked"], true);
  EXPECT_EQ(room["isometric"].is_null(), version == 500 || version == 510);
  const Json path = JsonFile("Pathy/pth_patrol.json");
  EXPECT_EQ(path["closed"], true);
  EXPECT_EQ(path["snap_x"], 16);
  // Moments: their steps and actions in the time line's JSON, each code action a file.
  const Json intro = JsonFile("Timeliny/tl_intro.json");
  ASSERT_EQ(intro["moments"].size(), 2u);
  EXPECT_EQ(intro["moments"][1]["position"], 30);
  EXPECT_EQ(intro["moments"][1]["actions"][0]["action"], 101);
  EXPECT_EQ(intro["moments"][1]["actions"][1]["code_file"], "tl_intro--moment_30.gml");
  EXPECT_EQ(files.at("Timeliny/tl_intro--moment_0.gml"), "alarm[0] = 1;");
  EXPECT_EQ(files.at("Timeliny/tl_intro--moment_30.gml"), "show_message(\"go\");");
  EXPECT_EQ(JsonFile("Timeliny/tl_quiet.json")["moments"], Json::array());
  // 5.3's data files: each under its own file name, as stored, with its fields beside it.
  EXPECT_EQ(files.count("Pliki danych/notes.txt"), version == 530 ? 1u : 0u);
  if (version == 530) {
    EXPECT_EQ(files.at("Pliki danych/notes.txt"), "Level 1: 3 coins\r\nLevel 2: 5 coins\r\n");
    EXPECT_EQ(files.at("Pliki danych/levels.dat"), std::string("\x00\x01\x02\xff binary", 12));
    const Json levels = JsonFile("Pliki danych/dtf_levels.json");
    EXPECT_EQ(levels["kind"], "data_file");
    EXPECT_EQ(levels["file"], "levels.dat");
    EXPECT_EQ(levels["export"], 2);
    EXPECT_EQ(levels["flags"], Json::array({true, false, true}));
  }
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
  EXPECT_EQ(std::find(log.begin(), log.end(), "bold:Pliki danych:") != log.end(), version < 600);
  EXPECT_NE(std::find(log.begin(), log.end(), "plain:   Moment 30"), log.end());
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

// A data file's stored name is the project's to choose: it is made safe and can never
// leave the folder, hide, or take the place of another file.
TEST(EverythingDataFiles, StoredNamesAreMadeSafeAndKeptApart) {
  struct Case {
    std::string stored;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"../../evil.sh", "_._.._evil.sh"},  // '/' made '_', the leading dot too
      {".bashrc", "_bashrc"},
      {"..", "_."},
      {"", "dtf_3"},  // no name of its own: the entry's
      {"notes.txt", "notes.txt"},
      {"NOTES.txt", "NOTES~2.txt"},  // the same name to a file system that ignores case
      {"notes.txt", "notes~3.txt"},
      {"dtf_0.json", "dtf_0~2.json"},  // the first entry's JSON file came first
  };
  Project project = WithSections(530);
  project.sections->data_files.clear();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    project.sections->data_files.push_back(fixture::DataFileItem{
        sections::DataFileEntry{{index, "dtf_" + std::to_string(i), std::nullopt}, cases[i].stored,
                                true, 0, {true, true, true}},
        "content " + std::to_string(i)});
  }
  fixture::TempDir dir;
  fixture::WriteFile(dir / "gra.gmd", fixture::Serialize(project));
  std::filesystem::create_directory(dir / "out");
  fixture::RecordingWindow window(dir / "gra.gmd", dir / "out");
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.everything = true;
  ASSERT_EQ(ExtractResources(window, options).end, WalkEnd::Completed);
  const auto files = fixture::FilesBelow(dir / "out/gra.gmd_(zasoby)");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = "Pliki danych/" + cases[i].written;
    ASSERT_EQ(files.count(path), 1u) << cases[i].stored;
    EXPECT_EQ(files.at(path), "content " + std::to_string(i)) << cases[i].stored;
    const Json json = Json::parse(files.at("Pliki danych/dtf_" + std::to_string(i) + ".json"));
    EXPECT_EQ(json["file"], cases[i].written);
    EXPECT_EQ(json["file_name"], cases[i].stored);
  }
  // Nothing was written outside the resource folder's own subfolders.
  EXPECT_FALSE(std::filesystem::exists(dir / "evil.sh"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/evil.sh"));
}

// A part whose layout is not known yet ends the walk with a line that names it and says
// that it is not read yet, rather than calling the file damaged; what came before it is
// written.
TEST_P(Everything, APartNotYetReadIsNamedInTheLastLine) {
  const std::int32_t version = GetParam();
  Project project = WithSections(version);
  std::string part;
  if (version < 530) {
    project.sections->data_files = {fixture::DataFileItem{
        sections::DataFileEntry{{0, "dtf_levels", std::nullopt}, "levels.dat", true, 2, {true, true, true}},
        "1 2 3"}};
    part = "plik danych projektu 5.0 lub 5.1";
  } else if (version >= 700) {
    project.sections->include_files = {"readme.txt"};
    part = "plik dołączany (include file)";
  } else {
    project.sections->objects[1]->events[0].actions[0].arguments.push_back("ninth");
    part = "akcja o więcej niż 8 argumentach";
  }
  const WalkReport report = Walk(fixture::Serialize(project));
  EXPECT_EQ(report.end, WalkEnd::CutShort);
  EXPECT_NE(report.stop_reason.find("not established"), std::string::npos) << report.stop_reason;
  const auto lines = window_->LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Przerwano: Korvane nie odczytuje jeszcze tej części projektu: " + part + ".");
  EXPECT_EQ(Files().count("Skrypty/scr_move.gml"), 1u);
}

// The game information's text, and a code action's code, a room's and an instance's
// creation code longer than the JSON keeps, are written into their files as they are
// read: a file cut halfway through one (in 8.x halfway through its block) ends the walk as
// a cut ends it, and leaves no piece of its file behind.
TEST_P(Everything, ATextCutHalfwayThroughLeavesNoFile) {
  const std::int32_t version = GetParam();
  struct Case {
    std::string& (*text)(fixture::ProjectSections&);
    const char* file;
  };
  const Case cases[] = {
      {[](fixture::ProjectSections& s) -> std::string& { return s.game_information.text; },
       "Projekt/informacje_o_grze.rtf"},
      {[](fixture::ProjectSections& s) -> std::string& {
         return s.objects[1]->events[0].actions[0].arguments[0];
       },
       "Obiekty/obj_player--Create.gml"},
      {[](fixture::ProjectSections& s) -> std::string& { return s.rooms[0]->room.creation_code; },
       "Roomy/rm_level1--kod_utworzenia.gml"},
      {[](fixture::ProjectSections& s) -> std::string& {
         return s.rooms[0]->instances[1].creation_code;
       },
       "Roomy/rm_level1--instancja_100002.gml"}};
  for (const Case& c : cases) {
    Project project = WithSections(version);
    std::string& text = c.text(*project.sections);
    text.clear();
    const auto without = static_cast<std::int64_t>(fixture::Serialize(project).size());
    // Bytes that hardly compress, past the 1 MiB a code's JSON keeps, so that the text's
    // stored bytes are most of what follows it and half of them lies well inside it.
    std::uint32_t state = 2463534242u;
    text.assign((std::size_t{1} << 20) + 100000, ' ');
    for (char& ch : text) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      ch = static_cast<char>('a' + state % 26);
    }
    const Bytes bytes = fixture::Serialize(project);
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t stored = size - without;
    ASSERT_GT(stored, 500000) << c.file;
    const WalkReport report = Walk(bytes.substr(0, static_cast<std::size_t>(size - stored / 2)));
    EXPECT_EQ(report.end, WalkEnd::CutShort) << c.file;
    const auto lines = window_->LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kCutShortLine) << c.file;
    EXPECT_EQ(Files().count(c.file), 0u) << c.file;
    // The project's files before the text are written.
    EXPECT_EQ(Files().count("Skrypty/scr_move.gml"), 1u) << c.file;
  }
}

// Doubles that are not a number or are infinite (a path's points, its time of change in
// 8.x, a sound's volume and pan from 6.x on) are written as the strings the schemas allow,
// and every JSON file and the manifest pass the schemas' checks.
TEST_P(Everything, NonFiniteDoublesAreStringsThatTheSchemasAccept) {
  const std::int32_t version = GetParam();
  Project project = WithSections(version);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  auto& path = *project.sections->paths.at(0);
  ASSERT_FALSE(path.points.empty());
  path.points[0].x = nan;
  path.points[0].y = infinity;
  path.points[0].speed = -infinity;
  if (version >= 800) path.path.entry.changed = nan;
  if (!project.sounds[0].properties) project.sounds[0].properties = SoundProperties{};
  project.sounds[0].properties->volume = nan;
  project.sounds[0].properties->pan = -infinity;
  std::filesystem::create_directory(dir_ / "out");
  fixture::WriteFile(dir_ / "gra.gmk", fixture::Serialize(project));
  fixture::RecordingWindow window(dir_ / "gra.gmk", dir_ / "out");
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.everything = true;
  options.manifest = true;
  ASSERT_EQ(ExtractResources(window, options).end, WalkEnd::Completed);

  const std::string file = "Pathy/" + path.path.entry.name + ".json";
  const Json written = JsonFile(file);
  const Json& point = written.at("points").at(0);
  EXPECT_EQ(point.at("x"), "NaN") << written.dump();
  EXPECT_EQ(point.at("y"), "Infinity") << written.dump();
  EXPECT_EQ(point.at("speed"), "-Infinity") << written.dump();
  if (version >= 800) EXPECT_EQ(written.at("changed"), "NaN") << written.dump();
  const Json manifest = JsonFile("manifest.json");
  if (version >= 600) {
    EXPECT_EQ(manifest.at("sounds").at(0).at("volume"), "NaN");
    EXPECT_EQ(manifest.at("sounds").at(0).at("pan"), "-Infinity");
  }
  const std::string resource = dir_ / "out/gra.gmk_(zasoby)";
  for (const char* script : {"validate-everything", "validate-manifest"}) {
    const std::string target =
        std::string(script) == "validate-manifest" ? resource + "/manifest.json" : resource;
    const std::string command = std::string("/usr/bin/python3 '") + KORVANE_SOURCE_DIR +
                                "/scripts/" + script + "' '" + target + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) said.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << script << ": " << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Everything, ::testing::ValuesIn(fixture::kAllVersions),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korvane
