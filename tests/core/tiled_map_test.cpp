// --everything writes every room as a Tiled map (Roomy/NAME.tmx, Roomy/tilesety/). The
// scene of the room pictures' tests, in each layout family, with a hidden background and
// an instance whose creation code holds what XML must escape: its layers come in the
// room's order and depth, Tiled's own renderer (tmxrasterizer) draws the map exactly as
// Korvane's picture, and the editor (tiled --export-map json under xvfb-run) loads it with
// the same layers, objects and properties. Without tmxrasterizer or tiled those parts are
// skipped with a message; ./test installs them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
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
  const std::regex layer(R"re(<(imagelayer|objectgroup) id="\d+" name="([^"]*)"( visible="0")?)re");
  for (auto it = std::sregex_iterator(tmx.begin(), tmx.end(), layer); it != std::sregex_iterator();
       ++it) {
    layers.push_back(std::string((*it)[1] == "imagelayer" ? "image:" : "objects:") +
                     (*it)[2].str() + ((*it)[3].matched ? ":hidden" : ""));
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
  // The layers' offsets are not negative: the map's rectangle is the drawing's top left
  // (tmxrasterizer widens the drawing right and down by them).
  ASSERT_GE(tiled.width, picture.width);
  ASSERT_GE(tiled.height, picture.height);
  int differ = 0;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t* a = &picture.rgba[(y * picture.width + x) * 4];
      const std::uint8_t* b = &tiled.rgba[(y * tiled.width + x) * 4];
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
  const std::string command = "XDG_RUNTIME_DIR='" + dir_.path() + "' xvfb-run -a tiled --export-map json '" +
                              rooms_ + "/rm_level1.tmx' '" + exported + "' >/dev/null 2>&1";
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
