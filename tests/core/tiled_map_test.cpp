// --everything writes every room as a Tiled map (Roomy/NAME.tmx, Roomy/tilesety/). The
// scene of the room pictures' tests, in each layout family, with a hidden background and
// an instance whose creation code holds what XML must escape: its layers come in the
// room's order and depth, Tiled's own renderer (tmxrasterizer) draws the map exactly as
// Korvane's picture, and the editor (tiled --export-map json under xvfb-run) loads it with
// the same layers, objects and properties. Without tmxrasterizer or tiled those parts are
// skipped with a message; ./test installs them.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gm6_fixture.h"
#include "image_fixture.h"
#include "recording_window.h"
#include "room_scene.h"
#include "everything/tiled_map.h"
#include "run/project_walk.h"

namespace korvane {
namespace {

using namespace room_scene;  // NOLINT: the scene and its colours

constexpr char kCode[] = "if a < b && c > 0 {\n  s = \"it's\";\n}";

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The names of the map's layers in order, "image:" or "objects:" before each, and ":hidden"
// after a hidden one.
std::vector<std::string> Layers(const std::string& tmx) {
  std::vector<std::string> layers;
  const std::regex layer(R"re(<(imagelayer|objectgroup) id="\d+" name="([^"]*)"([^>]*)>)re");
  for (auto it = std::sregex_iterator(tmx.begin(), tmx.end(), layer); it != std::sregex_iterator();
       ++it) {
    layers.push_back(std::string((*it)[1] == "imagelayer" ? "image:" : "objects:") +
                     (*it)[2].str() +
                     ((*it)[3].str().find(" visible=\"0\"") != std::string::npos ? ":hidden" : ""));
  }
  return layers;
}

class TiledMapsTest : public ::testing::TestWithParam<std::int32_t> {
 protected:
  void SetUp() override {
    const std::int32_t version = GetParam();
    Project p = Scene(version);
    fixture::RoomItem& room = *p.sections->rooms[0];
    room.instances[0].creation_code = kCode;
    // A background that is not shown: kept as a hidden layer, drawn by neither.
    room.room.backgrounds[4].background = 2;
    room.room.backgrounds[4].visible = false;
    // bg_tile repeated across from a negative offset, down as well: tmxrasterizer widens
    // its drawing left and up by it.
    room.room.backgrounds[1].x = -3;
    room.room.backgrounds[1].y = -1;
    room.room.backgrounds[1].tile_v = true;
    // bg_tile set up as a tile set of 1 x 1: its tiles of that size come from its grid, the
    // one of 1 x 2 from its own image.
    if (version >= 600) p.backgrounds[2].properties->tiling = Tiling{true, 1, 1, 0, 0, 0, 0};
    fixture::WriteFile(dir_ / "gra.gmk", fixture::Serialize(p));
    std::filesystem::create_directory(dir_ / "out");
    fixture::RecordingWindow window(dir_ / "gra.gmk", dir_ / "out");
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = true;
    ASSERT_EQ(ExtractResources(window, options).end, WalkEnd::Completed);
    rooms_ = dir_ / "out/gra.gmk_(zasoby)/Roomy";
    std::ifstream in(rooms_ + "/rm_level1.tmx");
    tmx_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(tmx_.empty());
  }

  fixture::TempDir dir_;
  std::string rooms_;
  std::string tmx_;
};

TEST_P(TiledMapsTest, LayersComeInTheRoomsOrderAndDepthWithTheirTilesetsBeside) {
  const bool tiles = GetParam() >= 600;
  std::vector<std::string> want = {"image:kolor roomu", "image:tło 0: bg_stretch",
                                   "image:tło 1: bg_tile"};
  want.push_back("image:tło 4: bg_tile:hidden");
  if (tiles) want.push_back("objects:kafelki, głębokość 10");
  want.push_back("objects:instancje, głębokość 7");
  if (tiles) want.push_back("objects:kafelki, głębokość 5");
  want.push_back("objects:instancje, głębokość 0");
  if (tiles) want.push_back("objects:kafelki, głębokość 0");
  want.push_back("image:pierwszy plan 2: bg_fore");
  want.push_back("objects:instancje bez obrazu:hidden");
  if (tmx_.find("name=\"widoki\"") != std::string::npos) want.push_back("objects:widoki:hidden");
  EXPECT_EQ(Layers(tmx_), want);
  EXPECT_NE(tmx_.find("backgroundcolor=\"#0a141e\""), std::string::npos);
  EXPECT_NE(tmx_.find("width=\"12\" height=\"8\" tilewidth=\"1\" tileheight=\"1\""),
            std::string::npos);
  // The creation code as the element's text, escaped.
  EXPECT_NE(tmx_.find("<property name=\"creation_code\">if a &lt; b &amp;&amp; c &gt; 0 {\n"
                      "  s = &quot;it&apos;s&quot;;\n}</property>"),
            std::string::npos);
  for (const std::string& tsx : {std::string("sprity.tsx"), std::string("background_2--bg_tile.tsx"),
                                 std::string("background_2--bg_tile--siatka.tsx")}) {
    if (tsx != "sprity.tsx" && !tiles) continue;
    EXPECT_TRUE(std::filesystem::exists(rooms_ + "/tilesety/" + tsx)) << tsx;
    EXPECT_NE(tmx_.find("source=\"tilesety/" + tsx + "\""), std::string::npos) << tsx;
  }
  // Every image a map or tileset names is there.
  for (const std::string& file : {rooms_ + "/rm_level1.tmx", rooms_ + "/tilesety/sprity.tsx",
                                  rooms_ + "/tilesety/background_2--bg_tile--siatka.tsx"}) {
    if (!tiles && file.ends_with("siatka.tsx")) continue;
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::regex source(R"re(source="([^"]+\.png)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), source);
         it != std::sregex_iterator(); ++it) {
      const std::string base = file.ends_with(".tmx") ? rooms_ : rooms_ + "/tilesety";
      EXPECT_TRUE(std::filesystem::exists(base + "/" + (*it)[1].str())) << (*it)[1].str();
    }
  }
}

TEST_P(TiledMapsTest, TmxrasterizerDrawsTheMapAsThePicture) {
  if (!OnPath("tmxrasterizer")) GTEST_SKIP() << "tmxrasterizer is not installed (Debian: tiled)";
  const std::string drawn = dir_ / "drawn.png";
  const std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + dir_.path() +
                              "' tmxrasterizer '" + rooms_ + "/rm_level1.tmx' '" + drawn +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto files = fixture::FilesBelow(rooms_);
  const fixture::DecodedPng picture = fixture::DecodePng(files.at("rm_level1.png"));
  std::ifstream in(drawn, std::ios::binary);
  const fixture::Bytes drawn_bytes((std::istreambuf_iterator<char>(in)), {});
  const fixture::DecodedPng tiled = fixture::DecodePng(drawn_bytes);
  ASSERT_TRUE(picture.ok && tiled.ok);
  // tmxrasterizer widens its drawing by the layers' offsets, so that a layer moved past the
  // map's edge shows whole: the map's rectangle begins at the largest negative ones.
  std::uint32_t left = 0, top = 0;
  const std::regex offset(R"re( offset([xy])="(-?\d+)")re");
  for (auto it = std::sregex_iterator(tmx_.begin(), tmx_.end(), offset); it != std::sregex_iterator();
       ++it) {
    const int value = std::stoi((*it)[2].str());
    std::uint32_t& margin = (*it)[1] == "x" ? left : top;
    if (value < 0) margin = std::max(margin, static_cast<std::uint32_t>(-value));
  }
  EXPECT_EQ(left, 3u);
  EXPECT_EQ(top, 1u);
  ASSERT_GE(tiled.width, picture.width + left);
  ASSERT_GE(tiled.height, picture.height + top);
  int differ = 0;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t* a = &picture.rgba[(y * picture.width + x) * 4];
      const std::uint8_t* b = &tiled.rgba[((y + top) * tiled.width + x + left) * 4];
      const bool same = (a[3] == 0 && b[3] == 0) || std::equal(a, a + 4, b);
      if (!same && ++differ <= 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << int(a[0]) << " " << int(a[1]) << " "
                      << int(a[2]) << " " << int(a[3]) << " against " << int(b[0]) << " "
                      << int(b[1]) << " " << int(b[2]) << " " << int(b[3]);
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST_P(TiledMapsTest, TheEditorLoadsTheMapWithItsLayersObjectsAndProperties) {
  if (!OnPath("tiled") || !OnPath("xvfb-run")) GTEST_SKIP() << "tiled or xvfb-run is not installed";
  const std::string exported = dir_ / "map.json";
  // A display number of this process's own to start from, so that tests run side by side
  // do not race for the same one.
  const std::string display = std::to_string(100 + ::getpid() % 800);
  const std::string command = "XDG_RUNTIME_DIR='" + dir_.path() + "' xvfb-run -a -n " + display +
                              " tiled --export-map json '" + rooms_ + "/rm_level1.tmx' '" +
                              exported + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(exported);
  const nlohmann::json map = nlohmann::json::parse(in);
  std::vector<std::string> layers;
  bool code_found = false;
  for (const auto& layer : map.at("layers")) {
    const bool image = layer.at("type") == "imagelayer";
    layers.push_back(std::string(image ? "image:" : "objects:") + layer.at("name").get<std::string>() +
                     (layer.at("visible").get<bool>() ? "" : ":hidden"));
    for (const auto& object : layer.value("objects", nlohmann::json::array())) {
      for (const auto& property : object.value("properties", nlohmann::json::array())) {
        if (property.at("name") == "creation_code") {
          EXPECT_EQ(property.at("value"), kCode);
          EXPECT_EQ(object.at("name"), "obj_solid");
          code_found = true;
        }
      }
    }
  }
  EXPECT_EQ(layers, Layers(tmx_));
  EXPECT_TRUE(code_found);
  EXPECT_EQ(map.at("width"), 12);
  EXPECT_EQ(map.at("height"), 8);
}

INSTANTIATE_TEST_SUITE_P(Families, TiledMapsTest, ::testing::Values(530, 600, 701, 800, 810));


// The lines after the first line `after`.
std::vector<std::string> LinesAfter(const std::vector<std::string>& log, const std::string& after,
                                    std::size_t count) {
  const auto at = std::find(log.begin(), log.end(), after);
  if (at == log.end() || static_cast<std::size_t>(log.end() - at) <= count) return {};
  return std::vector<std::string>(at + 1, at + 1 + static_cast<std::ptrdiff_t>(count));
}

// A walk of the project file `bytes` with --everything into `dir`/out; its log and how it
// ended. `before` runs once the output folder exists (to plant something in it).
std::pair<std::vector<std::string>, WalkEnd> WalkBytesInto(const fixture::TempDir& dir,
                                                            const fixture::Bytes& bytes,
                                                            const std::function<void()>& before = {}) {
  fixture::WriteFile(dir / "gra.gmk", bytes);
  std::filesystem::create_directories(dir / "out");
  if (before) before();
  fixture::RecordingWindow window(dir / "gra.gmk", dir / "out");
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.everything = true;
  const WalkReport report = ExtractResources(window, options);
  EXPECT_NE(report.end, WalkEnd::Stopped);
  return {window.LogLines(), report.end};
}

// The same of the project `p`: its log.
std::vector<std::string> WalkInto(const fixture::TempDir& dir, const Project& p,
                                  const std::function<void()>& before = {}) {
  return WalkBytesInto(dir, fixture::Serialize(p), before).first;
}

// A project cut short inside its second room: the first room's map is written, and so is
// every tileset it names (they are written after the last room of a whole project).
class TiledMapsCutShort : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(TiledMapsCutShort, TheMapsWrittenBeforeTheCutFindTheirTilesets) {
  Project p = Scene(GetParam());
  fixture::RoomItem second = *p.sections->rooms[0];
  second.room.entry.name = "rm_level2";
  p.sections->rooms.push_back(second);
  std::vector<fixture::Mark> marks;
  fixture::Bytes bytes = fixture::Serialize(p, &marks);
  bytes.resize(static_cast<std::size_t>(fixture::MarkOffset(marks, "room[0]") + 6));
  fixture::TempDir dir;
  ASSERT_EQ(WalkBytesInto(dir, bytes).second, WalkEnd::CutShort);
  const std::string rooms = dir / "out/gra.gmk_(zasoby)/Roomy";
  std::ifstream in(rooms + "/rm_level1.tmx");
  const std::string tmx((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(tmx.empty());
  EXPECT_FALSE(std::filesystem::exists(rooms + "/rm_level2.tmx"));
  const std::regex source(R"re(source="(tilesety/[^"]+\.tsx)")re");
  int tilesets = 0;
  for (auto it = std::sregex_iterator(tmx.begin(), tmx.end(), source); it != std::sregex_iterator();
       ++it, ++tilesets) {
    EXPECT_TRUE(std::filesystem::exists(rooms + "/" + (*it)[1].str())) << (*it)[1].str();
  }
  EXPECT_GT(tilesets, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, TiledMapsCutShort, ::testing::Values(530, 600, 701, 800, 810));

// A room's and an instance's creation code longer than the JSON keeps (1 MiB) but short
// enough for the map (TiledMaps::kMostCodeBytes): streamed into its code file and, cut,
// into the JSON, while the map holds it whole as the code's property beside its file.
struct LongCode {
  const char* name;
  std::string& (*code)(fixture::RoomItem& room);
  const char* file;
  // The JSON object holding the code's fields.
  const nlohmann::json& (*holder)(const nlohmann::json& room);
};

class TiledMapsLongCode : public ::testing::TestWithParam<LongCode> {};

TEST_P(TiledMapsLongCode, TheMapHoldsTheWholeCodeTheJsonCuts) {
  Project p = Scene(600);
  std::string& code = GetParam().code(*p.sections->rooms[0]);
  code.assign((std::size_t{3} << 19), 'x');  // 1.5 MiB
  code += "\n// the end";  // a line break: the map holds it as the element's text
  const std::string whole = code;
  fixture::TempDir dir;
  WalkInto(dir, p);
  const std::string rooms = dir / "out/gra.gmk_(zasoby)/Roomy";
  EXPECT_EQ(fixture::ReadFile(rooms + "/" + GetParam().file), whole);
  const nlohmann::json room = nlohmann::json::parse(fixture::ReadFile(rooms + "/rm_level1.json"));
  const nlohmann::json& holder = GetParam().holder(room);
  EXPECT_EQ(holder.at("creation_code"), whole.substr(0, std::size_t{1} << 20));
  EXPECT_EQ(holder.at("creation_code_cut"), true);
  EXPECT_EQ(holder.at("creation_code_file"), GetParam().file);
  const std::string tmx = fixture::ReadFile(rooms + "/rm_level1.tmx");
  EXPECT_NE(tmx.find("<property name=\"creation_code\">" + whole + "</property>"),
            std::string::npos);
  EXPECT_NE(tmx.find(std::string("value=\"") + GetParam().file + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TiledMapsLongCode,
    ::testing::Values(
        LongCode{"Room",
                 [](fixture::RoomItem& r) -> std::string& { return r.room.creation_code; },
                 "rm_level1--kod_utworzenia.gml",
                 [](const nlohmann::json& room) -> const nlohmann::json& { return room; }},
        LongCode{"Instance",
                 [](fixture::RoomItem& r) -> std::string& { return r.instances.at(0).creation_code; },
                 "rm_level1--instancja_100001.gml",
                 [](const nlohmann::json& room) -> const nlohmann::json& {
                   return room.at("instances").at(0);
                 }}),
    [](const ::testing::TestParamInfo<LongCode>& info) { return std::string(info.param.name); });

struct NoMap {
  const char* name;
  void (*change)(sections::RoomEntry& room, std::vector<sections::RoomTile>& tiles);
  std::string line;
};

class TiledMapsRefused : public ::testing::TestWithParam<NoMap> {};

// A room that gets no map says why after its picture's line, and leaves no .tmx.
TEST_P(TiledMapsRefused, ARoomThatGetsNoMapSaysWhy) {
  Project p = Scene(600);
  fixture::RoomItem& room = *p.sections->rooms[0];
  GetParam().change(room.room, room.tiles);
  fixture::TempDir dir;
  const auto log = WalkInto(dir, p);
  const auto at = std::find(log.begin(), log.end(), GetParam().line);
  ASSERT_NE(at, log.end());
  // After the picture's own refusal.
  const auto picture = std::find_if(log.begin(), at, [](const std::string& line) {
    return line.rfind("   Nie narysowano obrazu: ", 0) == 0;
  });
  EXPECT_NE(picture, at);
  EXPECT_FALSE(std::filesystem::exists(dir / "out/gra.gmk_(zasoby)/Roomy/rm_level1.tmx"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiledMapsRefused,
    ::testing::Values(
        NoMap{"NoSize", [](sections::RoomEntry& r, std::vector<sections::RoomTile>&) { r.width = -5; },
              "   Nie zapisano mapy: room nie ma rozmiaru."},
        NoMap{"TooManyTiles",
              [](sections::RoomEntry&, std::vector<sections::RoomTile>& tiles) {
                const sections::RoomTile model = tiles.at(0);
                tiles.assign(RoomPicture::kMostDrawn + 1, model);
              },
              "   Nie zapisano mapy: zbyt wiele instancji i kafelków."}),
    [](const ::testing::TestParamInfo<NoMap>& info) { return std::string(info.param.name); });

// The images of a project's maps have at most as many pixels together as its rooms'
// pictures may have: a background stretched over three rooms of 25 M pixels each, each of
// its own size, is made twice; the third map says why it leaves it out, and holds no
// layer of it.
TEST(TiledMapsFaults, TheMapsImagesShareTheProjectsPixelAllowance) {
  Project p = Scene(600);
  fixture::RoomItem model = *p.sections->rooms[0];
  for (auto& b : model.room.backgrounds) b.visible = false;
  model.room.backgrounds[0] = {true, false, 3, 0, 0, false, false, 0, 0, true};  // bg_fore, 1 x 1
  model.tiles.clear();
  model.instances.clear();
  p.sections->rooms.clear();
  for (std::int32_t i = 0; i < 3; ++i) {
    fixture::RoomItem room = model;
    room.room.entry = Name(i, "rm_" + std::to_string(i), 600);
    room.room.width = 5000 + i;
    room.room.height = 5000;
    p.sections->rooms.push_back(room);
  }
  fixture::TempDir dir;
  const auto log = WalkInto(dir, p);
  const std::string tilesets = dir / "out/gra.gmk_(zasoby)/Roomy/tilesety/";
  EXPECT_TRUE(std::filesystem::exists(tilesets + "background_3--bg_fore--5000x5000.png"));
  EXPECT_TRUE(std::filesystem::exists(tilesets + "background_3--bg_fore--5001x5000.png"));
  EXPECT_FALSE(std::filesystem::exists(tilesets + "background_3--bg_fore--5002x5000.png"));
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "   Pominięto w mapie: wyczerpano limit pikseli obrazów roomów."),
            log.end());
  std::ifstream in(dir / "out/gra.gmk_(zasoby)/Roomy/rm_2.tmx");
  const std::string tmx((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(Layers(tmx), std::vector<std::string>({"image:kolor roomu", "image:tło 1: bg_tile:hidden",
                                                   "image:pierwszy plan 2: bg_fore:hidden",
                                                   "objects:widoki:hidden"}));
}

// A link planted where the tilesets' folder goes is not followed: nothing is written
// through it, every image and tileset says it was not written, and the map is.
TEST(TiledMapsFaults, ALinkAtTheTilesetsFolderIsNotFollowed) {
  fixture::TempDir dir;
  const std::string elsewhere = dir / "elsewhere";
  const auto log = WalkInto(dir, Scene(701), [&] {
    std::filesystem::create_directories(dir / "out/gra.gmk_(zasoby)/Roomy");
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, dir / "out/gra.gmk_(zasoby)/Roomy/tilesety");
  });
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/gra.gmk_(zasoby)/Roomy/rm_level1.tmx"));
  int images = 0;
  for (auto at = log.begin(); at != log.end(); ++at) {
    if (at->rfind("   Obraz do mapy: tilesety/", 0) == 0 || at->rfind(" tilesety/", 0) == 0) {
      ++images;
      ASSERT_NE(at + 1, log.end());
      EXPECT_EQ(*(at + 1), "   Nie zapisano: w tym miejscu jest dowiązanie.") << *at;
    }
  }
  EXPECT_GE(images, 3);
}

// A full disk under a map's image (a hidden background of noise, which the picture does
// not draw and the map keeps as a hidden layer: its BMP and its kept pixels fit on a tmpfs
// of 1.5 MiB in a private mount namespace, its PNG of about 480 kB no longer does): the
// image leaves no file nor part of one, says so, and the map and the files after it are
// still written.
TEST(TiledMapsFaults, AFullDiskUnderAnImageLeavesNoPartOfIt) {
  fixture::TempDir dir;
  std::filesystem::create_directory(dir / "out");
  if (::unshare(CLONE_NEWNS) != 0) {
    GTEST_SKIP() << "no private mount namespace (" << std::strerror(errno) << ")";
  }
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(::mount("korvane-full", (dir / "out").c_str(), "tmpfs", 0, "size=1536k"), 0)
      << std::strerror(errno);
  Project p = Scene(600);
  std::vector<Rgba> noise;
  std::uint32_t seed = 99;
  for (int i = 0; i < 400 * 400; ++i) {
    seed = seed * 1664525u + 1013904223u;
    noise.push_back({static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                     static_cast<std::uint8_t>(seed >> 8), 255});
  }
  p.backgrounds.push_back(BackgroundOf(600, "bg_noise", 400, noise));
  sections::RoomEntry& r = p.sections->rooms[0]->room;
  for (auto& b : r.backgrounds) b.visible = false;
  r.backgrounds[0].background = 4;
  r.backgrounds[0].stretch = false;
  const auto log = WalkInto(dir, p);
  const auto files = fixture::FilesBelow(dir / "out/gra.gmk_(zasoby)");
  ::umount2((dir / "out").c_str(), MNT_DETACH);
  EXPECT_TRUE(files.count("Backgroundy/bg_noise.bmp"));
  EXPECT_EQ(LinesAfter(log, "   Obraz do mapy: tilesety/background_4--bg_noise.png", 1),
            std::vector<std::string>{"   Nie zapisano: brak miejsca na dysku."});
  EXPECT_FALSE(files.count("Roomy/tilesety/background_4--bg_noise.png"));
  EXPECT_TRUE(files.count("Roomy/rm_level1.tmx"));
  EXPECT_TRUE(files.count("Roomy/tilesety/sprity.tsx"));
  for (const auto& [name, content] : files) {
    EXPECT_EQ(name.find(".korvane-part"), std::string::npos) << name;
  }
}

struct EscapeCase {
  std::string text, want;
};

class XmlEscapedTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscapedTest, WhatXmlCannotHoldIsEscapedOrReplaced) {
  EXPECT_EQ(XmlEscaped(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlEscapedTest,
    ::testing::Values(EscapeCase{"obj_a", "obj_a"},
                      EscapeCase{"<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
                      EscapeCase{"a\nb\r\tc", "a&#10;b&#13;&#9;c"},
                      // Control characters and U+FFFE / U+FFFF: no characters of XML.
                      EscapeCase{std::string("a\0b\x1b", 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
                      EscapeCase{"x\xEF\xBF\xBEy\xEF\xBF\xBF", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
                      EscapeCase{"zażółć \xEF\xBF\xBD", "zażółć \xEF\xBF\xBD"}));

}  // namespace
}  // namespace korvane
