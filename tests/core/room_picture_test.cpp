// --everything draws every room (Roomy/NAME.png) and shows every sprite of several
// subimages in motion (Sprity/NAME.webp and Sprity/NAME_stripN.png), in each layout family.
// A small project whose pictures are known pixel by pixel: a stretched background, a tiled
// one with an offset, a foreground one, tiles at several depths, instances of objects with
// and without sprites, a transparent sprite (a colour key before 8.x, alpha in 8.x), deleted
// and empty slots, and references to images that are not there. PNGs are read back with
// libpng, the animation with libwebp's own animation decoder.

#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <webp/demux.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gm6_fixture.h"
#include "image_fixture.h"
#include "room_scene.h"
#include "recording_window.h"
#include "everything/room_painter.h"
#include "everything/room_picture.h"
#include "images/webp_animation.h"
#include "run/project_walk.h"

namespace korvane {
namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::Project;
using sections::EntryName;

using namespace room_scene;  // NOLINT: the scene and its colours

// A room's picture among the files below the resource folder (not an image of the maps'
// tilesets, Roomy/tilesety/).
bool IsRoomPicture(const std::string& name) {
  return name.starts_with("Roomy/") && !name.starts_with("Roomy/tilesety/") &&
         name.ends_with(".png");
}

// The picture Scene's room must give, drawn by hand.
std::vector<Rgba> Expected(bool tiles) {
  std::vector<Rgba> px(12 * 8);
  auto at = [&](int x, int y) -> Rgba& { return px[static_cast<std::size_t>(y * 12 + x)]; };
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) at(x, y) = x < 6 ? kE : kF;  // stretched over the room
  }
  for (int x = 0; x < 12; ++x) {  // tiled across rows 2 and 3 from x = 1
    at(x, 2) = x % 2 == 1 ? kA : kB;
    at(x, 3) = x % 2 == 1 ? kC : kD;
  }
  for (int y = 5; y <= 6; ++y) {
    for (int x = 7; x <= 8; ++x) at(x, y) = kH;  // obj_solid, origin (1, 1)
  }
  at(8, 6) = kJ;  // obj_dot, same depth, later
  at(4, 5) = kI;  // obj_key: its key pixels show what is under them
  at(5, 6) = kI;
  if (tiles) {
    at(4, 6) = kD;  // tile at depth 10, under obj_key's key pixel
    at(4, 5) = kA;  // tile at depth 5, over obj_key
    at(7, 5) = kA;  // tile at depth 0, after the instances of depth 0
  }
  at(11, 7) = kG;  // the foreground
  return px;
}

// A walk of `bytes` with --everything into `dir`/out: its window, or null when the walk did
// not complete.
std::unique_ptr<fixture::RecordingWindow> WalkEverything(const fixture::TempDir& dir,
                                                         const Bytes& bytes) {
  fixture::WriteFile(dir / "gra.gmk", bytes);
  std::filesystem::create_directory(dir / "out");
  auto window = std::make_unique<fixture::RecordingWindow>(dir / "gra.gmk", dir / "out");
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.everything = true;
  if (ExtractResources(*window, options).end != WalkEnd::Completed) return nullptr;
  return window;
}

// The picture of the room rm_level1 after a walk of `p` with --everything; not ok when the
// walk did not complete or drew no such picture.
fixture::DecodedPng LevelPicture(const Project& p) {
  fixture::TempDir dir;
  const auto window = WalkEverything(dir, fixture::Serialize(p));
  EXPECT_TRUE(window);
  const auto files = fixture::FilesBelow(dir / "out/gra.gmk_(zasoby)");
  const auto picture = files.find("Roomy/rm_level1.png");
  EXPECT_NE(picture, files.end());
  if (!window || picture == files.end()) return {};
  return fixture::DecodePng(picture->second);
}

class RoomPictures : public ::testing::TestWithParam<std::int32_t> {
 protected:
  WalkReport Walk(const Bytes& bytes, bool png = false, bool manifest = false) {
    std::filesystem::remove_all(dir_ / "out");
    fixture::WriteFile(dir_ / "gra.gmk", bytes);
    std::filesystem::create_directory(dir_ / "out");
    window_ = std::make_unique<fixture::RecordingWindow>(dir_ / "gra.gmk", dir_ / "out");
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = true;
    options.png = png;
    options.manifest = manifest;
    return ExtractResources(*window_, options);
  }
  std::map<std::string, Bytes> Files() const {
    return fixture::FilesBelow(dir_ / "out/gra.gmk_(zasoby)");
  }

  fixture::TempDir dir_;
  std::unique_ptr<fixture::RecordingWindow> window_;
};

std::vector<Rgba> Pixels(const fixture::DecodedPng& png) {
  std::vector<Rgba> px;
  for (std::size_t i = 0; i + 3 < png.rgba.size(); i += 4) {
    px.push_back({png.rgba[i], png.rgba[i + 1], png.rgba[i + 2], png.rgba[i + 3]});
  }
  return px;
}

TEST_P(RoomPictures, TheRoomIsDrawnPixelByPixelAndWhatIsMissingIsNamed) {
  const std::int32_t version = GetParam();
  const bool tiles = version >= 600;
  for (const bool png : {false, true}) {
    SCOPED_TRACE(png ? "--png" : "without --png");
    const WalkReport report = Walk(fixture::Serialize(Scene(version)), png);
    ASSERT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
    const auto files = Files();
    ASSERT_TRUE(files.count("Roomy/rm_level1.png"));
    const fixture::DecodedPng decoded = fixture::DecodePng(files.at("Roomy/rm_level1.png"));
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.width, 12u);
    ASSERT_EQ(decoded.height, 8u);
    const std::vector<Rgba> got = Pixels(decoded);
    const std::vector<Rgba> want = Expected(tiles);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(got[static_cast<std::size_t>(y * 12 + x)], want[static_cast<std::size_t>(y * 12 + x)])
            << "at " << x << "," << y;
      }
    }
    const std::vector<std::string> log = window_->LogLines();
    const std::string left_out =
        std::string("   Pominięto w obrazie: background 7, sprite 9, sprite spr_empty, obiekt 42") +
        (tiles ? ", background 1." : ".");
    const auto picture = std::find(log.begin(), log.end(), "   Obraz");
    ASSERT_NE(picture, log.end());
    ASSERT_NE(picture + 1, log.end());
    EXPECT_EQ(*(picture + 1), left_out);
    EXPECT_EQ(*(picture - 1), "   Właściwości");
  }
}

// The frames of an animated WebP as its own decoder gives them, RGBA, with their times.
struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::vector<Rgba>> frames;
  std::vector<int> times;
};

Decoded DecodeWebp(const Bytes& bytes) {
  Decoded d;
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return d;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  d.width = static_cast<int>(info.canvas_width);
  d.height = static_cast<int>(info.canvas_height);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* buffer = nullptr;
    int time = 0;
    if (!WebPAnimDecoderGetNext(decoder, &buffer, &time)) break;
    std::vector<Rgba> frame;
    for (int i = 0; i < d.width * d.height; ++i) {
      frame.push_back({buffer[4 * i], buffer[4 * i + 1], buffer[4 * i + 2], buffer[4 * i + 3]});
    }
    d.frames.push_back(frame);
    d.times.push_back(time);
  }
  WebPAnimDecoderDelete(decoder);
  d.ok = true;
  return d;
}

TEST_P(RoomPictures, ASpriteOfSeveralSubimagesMovesWithItsExactPixels) {
  const std::int32_t version = GetParam();
  const WalkReport report = Walk(fixture::Serialize(Scene(version)));
  ASSERT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
  const auto files = Files();
  const auto frames = AnimFrames(version);
  const Decoded webp = DecodeWebp(files.at("Sprity/spr_anim.webp"));
  ASSERT_TRUE(webp.ok);
  EXPECT_EQ(webp.width, 2);
  EXPECT_EQ(webp.height, 1);
  ASSERT_EQ(webp.frames.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(webp.frames[k], frames[k]) << "frame " << k;
    EXPECT_EQ(webp.times[k], 33 * static_cast<int>(k + 1));
  }
  const fixture::DecodedPng strip = fixture::DecodePng(files.at("Sprity/spr_anim_strip3.png"));
  ASSERT_TRUE(strip.ok);
  ASSERT_EQ(strip.width, 6u);
  ASSERT_EQ(strip.height, 1u);
  std::vector<Rgba> side_by_side;
  for (const auto& frame : frames) side_by_side.insert(side_by_side.end(), frame.begin(), frame.end());
  EXPECT_EQ(Pixels(strip), side_by_side);
  // A sprite of one subimage, or none, gets neither.
  for (const char* single : {"Sprity/spr_solid.webp", "Sprity/spr_key.webp",
                             "Sprity/spr_empty.webp", "Sprity/spr_solid_strip1.png"}) {
    EXPECT_EQ(files.count(single), 0u) << single;
  }
  const std::vector<std::string> log = window_->LogLines();
  const auto anim = std::find(log.begin(), log.end(), " spr_anim");
  ASSERT_NE(anim, log.end());
  const std::vector<std::string> lines(anim, anim + 6);
  EXPECT_EQ(lines, (std::vector<std::string>{" spr_anim", "   Subimage 0", "   Subimage 1",
                                              "   Subimage 2", "   Animacja",
                                              "   Pasek subimage'ów"}));
}


// What cannot be drawn says so: each case changes Scene and gives the lines after an
// entry's line, and whether the file is there.
struct Refusal {
  const char* name;
  void (*change)(Project& project, std::int32_t version);
  const char* after;  // the entry's line the lines follow
  std::vector<std::string> lines;
  const char* file;  // that must not be written
};

const Refusal kRefusals[] = {
    {"a room of a negative size is not drawn",
     [](Project& p, std::int32_t) { p.sections->rooms[0]->room.width = -5; },
     "   Właściwości",
     {"   Nie narysowano obrazu: room nie ma rozmiaru."},
     "Roomy/rm_level1.png"},
    {"a room of no size is not drawn",
     [](Project& p, std::int32_t) { p.sections->rooms[0]->room.height = 0; },
     "   Właściwości",
     {"   Nie narysowano obrazu: room nie ma rozmiaru."},
     "Roomy/rm_level1.png"},
    {"a sprite with an empty slot is not animated",
     [](Project& p, std::int32_t) { p.sprites[5].subimages[1] = std::nullopt; },
     "   Subimage 2",
     {"   Pominięto animację i pasek: brak subimage'a 1."},
     "Sprity/spr_anim.webp"},
    {"a sprite with a damaged subimage is not animated",
     [](Project& p, std::int32_t version) {
       if (version >= 800) {
         p.sprites[5].subimages[2] = Block::Raw("short");
       } else {
         p.sprites[5].subimages[2]->DamageHeader();
       }
     },
     "   Subimage 2",
     {"   Uszkodzone dane, plik jest pusty.",
      "   Pominięto animację i pasek: brak subimage'a 2."},
     "Sprity/spr_anim_strip3.png"},
};

TEST_P(RoomPictures, WhatCannotBeDrawnIsRefusedWithALine) {
  const std::int32_t version = GetParam();
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    Project project = Scene(version);
    c.change(project, version);
    const WalkReport report = Walk(fixture::Serialize(project));
    ASSERT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
    EXPECT_EQ(Files().count(c.file), 0u);
    const std::vector<std::string> log = window_->LogLines();
    auto at = log.begin();
    if (std::string(c.after) == "   Właściwości") {
      at = std::find(log.begin(), log.end(), "Roomy:");
    }
    at = std::find(at, log.end(), c.after);
    ASSERT_NE(at, log.end());
    ++at;
    ASSERT_GE(log.end() - at, static_cast<std::ptrdiff_t>(c.lines.size()));
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(c.lines.size())), c.lines);
  }
}

// Subimages of different sizes, which a sprite before 8.x can hold (each is a BMP of its
// own): neither an animation nor a strip.
TEST(RoomPicturesSizes, SubimagesOfDifferentSizesAreNotAnimated) {
  for (const std::int32_t version : {530, 600, 800}) {
    SCOPED_TRACE(version);
    Project project = Scene(version);
    project.sprites[5].subimages[1] = Image(version, 1, {kA, kB});  // 1 x 2
    if (version >= 800) project.sprites[5].sizes = {{2, 1}, {1, 2}};
    fixture::TempDir dir;
    const auto window = WalkEverything(dir, fixture::Serialize(project));
    ASSERT_TRUE(window);
    const auto log = window->LogLines();
    const auto at = std::find(log.begin(), log.end(), "   Subimage 2");
    ASSERT_NE(at, log.end());
    ASSERT_NE(at + 1, log.end());
    EXPECT_EQ(*(at + 1), "   Pominięto animację i pasek: subimage'y mają różne rozmiary.");
    EXPECT_EQ(fixture::FilesBelow(dir / "out/gra.gmk_(zasoby)").count("Sprity/spr_anim.webp"), 0u);
  }
}

// --- Rooms too large to draw whole: drawn scaled down --------------------------------------

bool Fits(std::int64_t width, std::int64_t height, std::int64_t k) {
  const std::int64_t w = (width + k - 1) / k, h = (height + k - 1) / k;
  return w <= RoomPicture::kLargestSide && h <= RoomPicture::kLargestSide &&
         static_cast<std::uint64_t>(w * h) <= RoomPicture::kMostPixels;
}

TEST(RoomPictureSize, EachRoomIsDrawnAtTheSmallestWholeScaleThatFits) {
  struct Case {
    std::int32_t width, height;
    RoomPicture::Size size;
  };
  const Case cases[] = {
      {1, 1, {1, 1, 1}},
      {2976, 2976, {1, 2976, 2976}},
      {5000, 5000, {1, 5000, 5000}},
      {16384, 2048, {1, 16384, 2048}},  // the widest side and the most pixels, both at once
      {16385, 1, {2, 8193, 1}},         // a column too wide
      {16384, 2049, {2, 8192, 1025}},   // a row too many
      {6000, 6000, {2, 3000, 3000}},
      {64000, 48000, {10, 6400, 4800}},
      {1, INT32_MAX, {131072, 1, 16384}},
      {INT32_MAX, 1, {131072, 16384, 1}},
      {INT32_MAX, INT32_MAX, {370768, 5792, 5792}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto size = RoomPicture::SizeFor(c.width, c.height);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, c.size);
    // The smallest that fits: it does, the one below does not.
    EXPECT_TRUE(Fits(c.width, c.height, size->scale));
    if (size->scale > 1) {
      EXPECT_FALSE(Fits(c.width, c.height, size->scale - 1));
    }
  }
  for (const auto& [w, h] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {0, 5}, {5, 0}, {-1, 5}, {INT32_MIN, INT32_MIN}, {INT32_MAX, -1}}) {
    EXPECT_FALSE(RoomPicture::SizeFor(w, h)) << w << " x " << h;
  }
}

fixture::RoomItem& TheRoom(Project& p) { return *p.sections->rooms[0]; }

// The stretch flag of a background that is not stretched, where the version has one.
std::optional<bool> NotStretched(const sections::RoomBackground& b) {
  return b.stretch ? std::optional(false) : std::nullopt;
}

sections::RoomInstance At(std::int32_t index, std::int64_t x, std::int64_t y, std::int32_t object) {
  return sections::RoomInstance{index, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                object, 100001 + index, "", false};
}

// Scene's room made 49,152 x 9, three times as wide as a picture may be: drawn at 1:3,
// 16,384 x 3, picture pixel (X, Y) showing the room's (3X + 1, 3Y + 1). bg_tile tiled both
// ways from (1, 2), bg_fore at (10, 7), instances and a tile on sampled pixels and off
// them, and far outside the room.
Project ScaledScene(std::int32_t version) {
  Project p = Scene(version);
  sections::RoomEntry& r = TheRoom(p).room;
  r.width = 49152;
  r.height = 9;
  for (auto& b : r.backgrounds) b.visible = false;
  r.backgrounds[0] = {true, false, 2, 1, 2, true, true, 0, 0, NotStretched(r.backgrounds[0])};
  r.backgrounds[1] = {true, true, 3, 10, 7, false, false, 0, 0, NotStretched(r.backgrounds[1])};
  TheRoom(p).instances = {
      At(0, 5, 5, 0),           // obj_solid, origin (1, 1): room (4..5, 4..5), picture (1, 1)
      At(1, 7, 7, 4),           // obj_dot: picture (2, 2)
      At(2, 8, 7, 4),           // on no sampled column: not seen
      At(3, 49150, 1, 4),       // the last column sampled: picture (16383, 0)
      At(4, INT32_MIN, 4, 0),   // far outside, left
      At(5, INT32_MAX, 4, 0),   // far outside, right
      At(6, 13, INT32_MAX, 4),  // far outside, below
  };
  if (r.entry_version == 541) {
    // bg_tile's kD pixel at room (13, 4): picture (4, 1), where the background shows kA.
    TheRoom(p).tiles = {sections::RoomTile{0, 13, 4, 2, 1, 1, 1, 1, 0, 10000001, false}};
  }
  return p;
}

TEST_P(RoomPictures, ARoomTooLargeIsDrawnScaledDownAndSaysAtWhichScale) {
  const std::int32_t version = GetParam();
  // With the manifest, which the walk's observers then include beside the gallery.
  const WalkReport report = Walk(fixture::Serialize(ScaledScene(version)), false, true);
  ASSERT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
  const auto files = Files();
  ASSERT_TRUE(files.count("Roomy/rm_level1.png"));
  const fixture::DecodedPng decoded = fixture::DecodePng(files.at("Roomy/rm_level1.png"));
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.width, 16384u);
  ASSERT_EQ(decoded.height, 3u);
  const std::vector<Rgba> got = Pixels(decoded);
  const auto at = [&](int x, int y) { return got[static_cast<std::size_t>(y) * 16384 + x]; };
  // bg_tile: rows 1 and 7 of the room are its second row, row 4 its first; the columns
  // sampled, 3X + 1, alternate between its first and second column.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 16384; ++x) {
      if ((x == 1 && y == 1) || (x == 2 && y == 2) || (x == 16383 && y == 0) ||
          (x == 3 && y == 2) || (x == 4 && y == 1)) {
        continue;
      }
      const Rgba want = y == 1 ? (x % 2 == 0 ? kA : kB) : (x % 2 == 0 ? kC : kD);
      ASSERT_EQ(at(x, y), want) << "at " << x << "," << y;
    }
  }
  EXPECT_EQ(at(1, 1), kH);
  EXPECT_EQ(at(2, 2), kJ);
  EXPECT_EQ(at(16383, 0), kJ);
  EXPECT_EQ(at(3, 2), kG);  // the foreground
  EXPECT_EQ(at(4, 1), version >= 600 ? kD : kA);

  const std::vector<std::string> log = window_->LogLines();
  const auto picture = std::find(log.begin(), log.end(), "   Obraz w skali 1:3");
  ASSERT_NE(picture, log.end());
  EXPECT_EQ(*(picture - 1), "   Właściwości");

  const auto json = nlohmann::json::parse(files.at("Roomy/rm_level1.json"));
  EXPECT_EQ(json["width"], 49152);
  EXPECT_EQ(json["picture_scale"], 3);
  EXPECT_EQ(json["picture_width"], 16384);
  EXPECT_EQ(json["picture_height"], 3);

  ASSERT_TRUE(files.count("index.html"));
  const std::string& page = files.at("index.html");
  const auto card = page.find("Roomy/rm_level1.png");
  ASSERT_NE(card, std::string::npos);
  const auto caption = page.find("<figcaption>", card);
  EXPECT_NE(page.find("<span class=\"info\">skala 1:3</span>", caption), std::string::npos);
}

TEST_P(RoomPictures, ARoomThatFitsSaysScaleOneAndNoScaleInItsLineOrCaption) {
  const WalkReport report = Walk(fixture::Serialize(Scene(GetParam())));
  ASSERT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
  const auto files = Files();
  const auto json = nlohmann::json::parse(files.at("Roomy/rm_level1.json"));
  EXPECT_EQ(json["picture_scale"], 1);
  EXPECT_EQ(json["picture_width"], 12);
  EXPECT_EQ(json["picture_height"], 8);
  const auto log = window_->LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "   Obraz"), log.end());
  EXPECT_EQ(files.at("index.html").find("skala 1:"), std::string::npos);
}

// A room of 5000 x 5000 in a project of a few KB: its pixels (100 MB) are far more than the
// run may write (about 1,000 times the file and 16 MiB), its PNG of flat colour with a few
// instances far less; it is drawn whole.
TEST(RoomPicturesLarge, ALargeFlatRoomIsDrawnWholeWithinTheWriteBudget) {
  Project p = Scene(810);
  sections::RoomEntry& r = TheRoom(p).room;
  r.width = 5000;
  r.height = 5000;
  for (auto& b : r.backgrounds) b.visible = false;
  fixture::TempDir dir;
  const Bytes bytes = fixture::Serialize(p);
  ASSERT_LT(bytes.size() * 1000 + (std::size_t{16} << 20), std::size_t{100} << 20);
  const auto window = WalkEverything(dir, bytes);
  ASSERT_TRUE(window);
  const auto files = fixture::FilesBelow(dir / "out/gra.gmk_(zasoby)");
  ASSERT_TRUE(files.count("Roomy/rm_level1.png"));
  const fixture::DecodedPng decoded = fixture::DecodePng(files.at("Roomy/rm_level1.png"));
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.width, 5000u);
  ASSERT_EQ(decoded.height, 5000u);
  const std::vector<Rgba> got = Pixels(decoded);
  EXPECT_EQ(got[6 * 5000 + 7], kH);  // obj_solid at (8, 6), origin (1, 1)
  EXPECT_EQ(got[6 * 5000 + 8], kJ);  // obj_dot over it
  EXPECT_EQ(got[2500 * 5000 + 2500], kRoom);
  EXPECT_EQ(got[4999 * 5000 + 4999], kRoom);
  const auto log = window->LogLines();
  const auto picture = std::find(log.begin(), log.end(), "   Obraz");
  ASSERT_NE(picture, log.end());
  ASSERT_NE(picture + 1, log.end());
  EXPECT_NE(*(picture + 1), "   Nie zapisano: plik zbyt duży.");
}

// Noise tiled over a room: its PNG takes about as many bytes as its pixels (the encoder's
// run-length pass finds no runs in it, nor its row filter rows alike). A PNG that passes
// what is left of the project's write budget fails as it is written, leaving no file (not
// even an empty or a temporary one) and the line of a file too large; what comes after is
// still written. One within it is written, its bytes counted once.
struct OverBudget {
  const char* name;
  std::int32_t side;       // the room's, square
  std::int32_t flat_side;  // a flat background of this side, written (and kept) before
  bool written;
};

const OverBudget kOverBudget[] = {
    {"noise of three times the budget", 4096, 0, false},
    // The flat background's BMP (12 MB) and its kept pixels (16 MB) spend most of what its
    // few KB of zlib add to the budget; the room's pixels, 4 bytes each, stay within the
    // budget as a whole, its PNG does not within what is left.
    {"noise past what is left after a large background", 2048, 2000, false},
    // About 6 MB are left: its PNG of 4.3 MB fits, though not twice (as it would if the
    // scratch file it is made in still counted while it is copied into place).
    {"noise within what is left after a large background", 1200, 2000, true},
};

TEST(RoomPicturesLarge, APictureThatPassesTheWriteBudgetLeavesNoFile) {
  for (const OverBudget& c : kOverBudget) {
    SCOPED_TRACE(c.name);
    Project p = Scene(600);
    std::vector<Rgba> noise;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 64 * 2; ++i) {
      seed = seed * 1664525u + 1013904223u;
      noise.push_back({static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                       static_cast<std::uint8_t>(seed >> 8), 255});
    }
    p.backgrounds.push_back(BackgroundOf(600, "bg_noise", 64, noise));
    if (c.flat_side > 0) {
      p.backgrounds.push_back(BackgroundOf(
          600, "bg_flat", c.flat_side,
          std::vector<Rgba>(static_cast<std::size_t>(c.flat_side) * c.flat_side, kRoom)));
    }
    sections::RoomEntry& r = TheRoom(p).room;
    r.width = r.height = c.side;
    for (auto& b : r.backgrounds) b.visible = false;
    r.backgrounds[0] = {true, false, 4, 0, 0, true, true, 0, 0, NotStretched(r.backgrounds[0])};
    const Bytes bytes = fixture::Serialize(p);
    const std::uint64_t budget = 1032 * bytes.size() + (std::uint64_t{16} << 20);
    if (c.flat_side > 0) {
      ASSERT_LE(std::uint64_t{4} * c.side * c.side, budget);
    }
    fixture::TempDir dir;
    const auto window = WalkEverything(dir, bytes);
    ASSERT_TRUE(window);
    const auto files = fixture::FilesBelow(dir / "out/gra.gmk_(zasoby)");
    for (const auto& [name, content] : files) {
      if (!c.written) {
        EXPECT_FALSE(IsRoomPicture(name)) << name;
      }
      EXPECT_EQ(name.find(".korvane-part"), std::string::npos) << name;
    }
    EXPECT_TRUE(files.count("Roomy/rm_level1.json"));
    if (c.flat_side > 0) {
      EXPECT_EQ(files.at("Backgroundy/bg_flat.bmp").size(), 12000054u);
    }
    EXPECT_TRUE(files.count("index.html"));  // written after the rooms, within the budget
    const auto log = window->LogLines();
    const auto picture = std::find(log.begin(), log.end(), "   Obraz");
    ASSERT_NE(picture, log.end());
    ASSERT_NE(picture + 1, log.end());
    if (c.written) {
      EXPECT_NE(*(picture + 1), "   Nie zapisano: plik zbyt duży.");
      ASSERT_TRUE(files.count("Roomy/rm_level1.png"));
      const std::size_t png = files.at("Roomy/rm_level1.png").size();
      EXPECT_GT(png, std::size_t{27} * c.side * c.side / 10);  // the noise barely compressed
      const fixture::DecodedPng decoded = fixture::DecodePng(files.at("Roomy/rm_level1.png"));
      ASSERT_TRUE(decoded.ok);
      EXPECT_EQ(Pixels(decoded)[65], noise[1]);  // tiled: column 65 is the noise's column 1
    } else {
      EXPECT_EQ(*(picture + 1), "   Nie zapisano: plik zbyt duży.");
    }
  }
}

// A full disk mid-picture: the output folder is a tmpfs of 1 MiB in a private mount
// namespace, the room's PNG of noise about 3 MB. The picture leaves no file, and its
// scratch file's space is free again for what comes after.
TEST(RoomPicturesLarge, AFullDiskMidPictureLeavesNoFile) {
  fixture::TempDir dir;
  std::filesystem::create_directory(dir / "out");
  if (::unshare(CLONE_NEWNS) != 0) {
    GTEST_SKIP() << "no private mount namespace (" << std::strerror(errno) << ")";
  }
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(::mount("korvane-full", (dir / "out").c_str(), "tmpfs", 0, "size=1m"), 0)
      << std::strerror(errno);
  Project p = Scene(600);
  std::vector<Rgba> noise;
  std::uint32_t seed = 777;
  for (int i = 0; i < 64 * 2; ++i) {
    seed = seed * 1664525u + 1013904223u;
    noise.push_back({static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                     static_cast<std::uint8_t>(seed >> 8), 255});
  }
  p.backgrounds.push_back(BackgroundOf(600, "bg_noise", 64, noise));
  sections::RoomEntry& r = TheRoom(p).room;
  r.width = r.height = 1024;
  for (auto& b : r.backgrounds) b.visible = false;
  r.backgrounds[0] = {true, false, 4, 0, 0, true, true, 0, 0, NotStretched(r.backgrounds[0])};
  fixture::WriteFile(dir / "gra.gmk", fixture::Serialize(p));
  fixture::RecordingWindow window(dir / "gra.gmk", dir / "out");
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.everything = true;
  const WalkReport report = ExtractResources(window, options);
  const auto files = fixture::FilesBelow(dir / "out/gra.gmk_(zasoby)");
  ::umount2((dir / "out").c_str(), MNT_DETACH);
  ASSERT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
  for (const auto& [name, content] : files) {
    EXPECT_FALSE(IsRoomPicture(name)) << name;
    EXPECT_EQ(name.find(".korvane-part"), std::string::npos) << name;
  }
  EXPECT_TRUE(files.count("Roomy/rm_level1.json"));
  EXPECT_TRUE(files.count("index.html"));
  const auto log = window.LogLines();
  const auto picture = std::find(log.begin(), log.end(), "   Obraz");
  ASSERT_NE(picture, log.end());
  ASSERT_NE(picture + 1, log.end());
  EXPECT_EQ(*(picture + 1), "   Nie zapisano: brak miejsca na dysku.");
}

// The pixels all the rooms of a project may have drawn (64 Mi and a little more for a
// small file) are counted as drawn, after scaling: a room of 2^31-1 on a side (drawn 5792
// x 5792 at 1:370768) and one of 64000 x 48000 (6400 x 4800 at 1:10) are both drawn,
// though either has thousands of times as many pixels unscaled; a third like the second
// finds the allowance spent.
TEST(RoomPicturesLarge, TheProjectsPixelAllowanceCountsThePixelsDrawn) {
  Project p = Scene(810);
  fixture::RoomItem model = TheRoom(p);
  for (auto& b : model.room.backgrounds) b.visible = false;
  model.tiles.clear();
  auto room = [&](std::int32_t index, const std::string& name, std::int32_t width,
                  std::int32_t height, std::vector<sections::RoomInstance> instances) {
    fixture::RoomItem item = model;
    item.room.entry = Name(index, name, 810);
    item.room.width = width;
    item.room.height = height;
    item.instances = std::move(instances);
    return std::optional<fixture::RoomItem>(item);
  };
  constexpr std::int64_t k = 370768;  // the first room's scale
  p.sections->rooms = {
      room(0, "rm_vast", INT32_MAX, INT32_MAX,
           {At(0, k / 2 + 1, k / 2 + 1, 0),                  // obj_solid on (0, 0)
            At(1, 5791 * k + k / 2, 5791 * k + k / 2, 4),    // obj_dot on (5791, 5791)
            At(2, INT32_MAX, INT32_MAX, 4), At(3, INT32_MIN, INT32_MIN, 0),
            At(4, INT32_MIN, INT32_MAX, 0)}),
      room(1, "rm_wide", 64000, 48000, {At(0, 65, 65, 0)}),  // obj_solid on (6, 6)
      room(2, "rm_wide2", 64000, 48000, {}),
      // Small enough for what is left: drawn, and found by the gallery as its own, the
      // refused picture before it having announced no file.
      room(3, "rm_after", 12, 8, {At(0, 2, 2, 0)})};
  fixture::TempDir dir;
  const auto window = WalkEverything(dir, fixture::Serialize(p));
  ASSERT_TRUE(window);
  const auto files = fixture::FilesBelow(dir / "out/gra.gmk_(zasoby)");
  ASSERT_TRUE(files.count("Roomy/rm_vast.png"));
  ASSERT_TRUE(files.count("Roomy/rm_wide.png"));
  EXPECT_FALSE(files.count("Roomy/rm_wide2.png"));
  {
    const fixture::DecodedPng vast = fixture::DecodePng(files.at("Roomy/rm_vast.png"));
    ASSERT_TRUE(vast.ok);
    ASSERT_EQ(vast.width, 5792u);
    ASSERT_EQ(vast.height, 5792u);
    const std::vector<Rgba> got = Pixels(vast);
    EXPECT_EQ(got[0], kH);
    EXPECT_EQ(got[1], kRoom);
    EXPECT_EQ(got[5792u * 5792u - 1], kJ);
    EXPECT_EQ(got[5792u * 5792u - 2], kRoom);
  }
  const fixture::DecodedPng wide = fixture::DecodePng(files.at("Roomy/rm_wide.png"));
  ASSERT_TRUE(wide.ok);
  EXPECT_EQ(wide.width, 6400u);
  EXPECT_EQ(wide.height, 4800u);
  EXPECT_EQ(Pixels(wide)[6 * 6400 + 6], kH);
  const auto log = window->LogLines();
  const auto wide2 = std::find(log.begin(), log.end(), " rm_wide2");
  ASSERT_NE(wide2, log.end());
  EXPECT_NE(std::find(wide2, log.end(),
                      "   Nie narysowano obrazu: wyczerpano limit pikseli obrazów roomów."),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "   Obraz w skali 1:370768"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "   Obraz w skali 1:10"), log.end());
  ASSERT_TRUE(files.count("Roomy/rm_after.png"));
  const std::string& page = files.at("index.html");
  EXPECT_NE(page.find("<img src=\"Roomy/rm_after.png\" alt=\"rm_after\">"), std::string::npos);
  EXPECT_NE(page.find("brak obrazu</div>\n<figcaption><span class=\"nazwa\">rm_wide2</span>"),
            std::string::npos);
}

// A background far wider than the picture is read only where the picture shows it, in
// runs of the columns it shows (a tiled one wrapping round inside the room, a stretched
// one a pixel here and there, a room drawn scaled down), and every pixel is the one the
// whole row would give. A narrow one, drawn from more often than it has pixels, is held
// in memory and drawn by runs of its columns: the same cases, and offsets near the ends of
// the coordinates, give the same pixels.
struct WideCase {
  const char* label;
  std::int32_t room_width;
  std::int32_t x;  // the background's offset
  bool tile_h, stretch;
  std::int32_t image_width = 40000;  // far past the picture and a row's slack
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.label; }

class WideBackgrounds : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideBackgrounds, EveryPixelIsTheColumnItShows) {
  const WideCase& c = GetParam();
  const std::int32_t kWidth = c.image_width;
  const auto colour = [](std::int64_t column) {
    return Rgba{static_cast<std::uint8_t>(column % 251), static_cast<std::uint8_t>(column / 251 % 251),
                static_cast<std::uint8_t>(column % 7 * 30), 255};
  };
  std::vector<Rgba> row;
  for (std::int32_t i = 0; i < kWidth; ++i) row.push_back(colour(i));
  Project p = Scene(810);
  p.backgrounds[2] = BackgroundOf(810, "bg_wide", kWidth, row);
  sections::RoomEntry& r = TheRoom(p).room;
  r.width = c.room_width;
  r.height = 1;
  r.draw_colour = true;
  for (auto& b : r.backgrounds) b.visible = false;
  r.backgrounds[0] = {true, false, 2, c.x, 0, c.tile_h, true, 0, 0, c.stretch};
  TheRoom(p).instances.clear();
  TheRoom(p).tiles.clear();
  const fixture::DecodedPng decoded = LevelPicture(p);
  ASSERT_TRUE(decoded.ok);
  const auto size = RoomPicture::SizeFor(c.room_width, 1);
  ASSERT_TRUE(size);
  ASSERT_EQ(decoded.width, static_cast<std::uint32_t>(size->width));
  const std::vector<Rgba> got = Pixels(decoded);
  std::int32_t covered = 0;
  for (std::int32_t x = 0; x < size->width; ++x) {
    const std::int64_t room = std::min<std::int64_t>(std::int64_t{x} * size->scale + size->scale / 2,
                                                     c.room_width - 1);
    const std::int64_t tw = c.stretch ? c.room_width : kWidth;
    std::int64_t rx = room - c.x;
    if (c.tile_h) rx = ((rx % tw) + tw) % tw;
    if (rx < 0 || rx >= tw) {
      ASSERT_EQ(got[static_cast<std::size_t>(x)], kRoom) << "column " << x;
      continue;
    }
    ++covered;
    const std::int64_t column = c.stretch ? rx * kWidth / tw : rx;
    ASSERT_EQ(got[static_cast<std::size_t>(x)], colour(column)) << "column " << x;
  }
  EXPECT_GT(covered, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WideBackgrounds,
    ::testing::Values(WideCase{"tiled_wrapping", 300, -39900, true, false},
                      WideCase{"untiled_from_the_middle", 300, -20000, false, false},
                      WideCase{"untiled_partly_in", 300, 150, false, false},
                      WideCase{"stretched", 300, 0, false, true},
                      WideCase{"stretched_tiled_from_left", 500, -250, true, true},
                      WideCase{"scaled_tiled", 70000, -39000, true, false},
                      WideCase{"held_tiled_wrapping", 300, -3999, true, false, 37},
                      WideCase{"held_untiled_partly_in", 300, 150, false, false, 101},
                      WideCase{"held_stretched", 300, 0, false, true, 37},
                      WideCase{"held_stretched_tiled_from_left", 500, -250, true, true, 37},
                      WideCase{"held_scaled_tiled", 70000, -39000, true, false, 37},
                      WideCase{"held_tiled_from_far_left", 300, INT32_MIN + 5, true, false, 37},
                      WideCase{"held_tiled_from_far_right", 300, INT32_MAX - 5, true, false, 37},
                      WideCase{"held_stretched_from_far_left", 300, INT32_MIN, true, true, 37}),
    [](const auto& info) { return std::string(info.param.label); });

// Every alpha of a background drawn over the room's colour, over another half-transparent
// background, and over nothing, from an image held in memory and from one read a row at a
// time: each pixel straight alpha's "over", rounded to nearest, as worked out here by
// dividing.
struct BlendCase {
  const char* label;
  bool draw_colour;
  std::optional<std::uint8_t> under_alpha;  // a background under the ramp, with this alpha
  std::int32_t room_width;  // 256: the ramp drawn whole (held); less: drawn from too little
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.label; }

class Blending : public ::testing::TestWithParam<BlendCase> {};

Rgba Over(const Rgba& dst, const Rgba& src) {
  if (src.a == 0) return dst;
  if (src.a == 255) return src;
  const unsigned a = src.a, da = dst.a * (255u - a), oa = a * 255 + da;
  const auto channel = [&](unsigned s, unsigned d) {
    return static_cast<std::uint8_t>((s * a * 255 + d * da + oa / 2) / oa);
  };
  return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b),
          static_cast<std::uint8_t>((oa + 127) / 255)};
}

TEST_P(Blending, EveryAlphaIsDrawnOverWhatIsUnder) {
  const BlendCase& c = GetParam();
  std::vector<Rgba> ramp, under;
  for (unsigned x = 0; x < 256; ++x) {
    ramp.push_back({static_cast<std::uint8_t>(x * 37 % 256), static_cast<std::uint8_t>(255 - x),
                    static_cast<std::uint8_t>(x * 101 % 256), static_cast<std::uint8_t>(x)});
    under.push_back({static_cast<std::uint8_t>(x * 13 % 256), static_cast<std::uint8_t>(x),
                     static_cast<std::uint8_t>(200 - x * 3 % 200), c.under_alpha.value_or(255)});
  }
  Project p = Scene(810);
  p.backgrounds[0] = BackgroundOf(810, "bg_under", 256, under);
  p.backgrounds[2] = BackgroundOf(810, "bg_ramp", 256, ramp);
  sections::RoomEntry& r = TheRoom(p).room;
  r.width = c.room_width;
  r.height = 1;
  r.draw_colour = c.draw_colour;
  for (auto& b : r.backgrounds) b.visible = false;
  if (c.under_alpha) r.backgrounds[0] = {true, false, 0, 0, 0, false, false, 0, 0, false};
  r.backgrounds[1] = {true, false, 2, 0, 0, false, false, 0, 0, false};
  TheRoom(p).instances.clear();
  TheRoom(p).tiles.clear();
  const fixture::DecodedPng decoded = LevelPicture(p);
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.width, static_cast<std::uint32_t>(c.room_width));
  const std::vector<Rgba> got = Pixels(decoded);
  for (std::int32_t x = 0; x < c.room_width; ++x) {
    const auto i = static_cast<std::size_t>(x);
    Rgba want = c.draw_colour ? kRoom : Rgba{0, 0, 0, 0};
    if (c.under_alpha) want = Over(want, under[i]);
    want = Over(want, ramp[i]);
    ASSERT_EQ(got[i], want) << "column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Alphas, Blending,
    ::testing::Values(BlendCase{"over_the_rooms_colour", true, std::nullopt, 256},
                      BlendCase{"over_a_half_transparent_background", false, 77, 256},
                      BlendCase{"over_an_opaque_background", false, 255, 256},
                      BlendCase{"over_nothing", false, std::nullopt, 256},
                      BlendCase{"read_a_row_at_a_time", false, 77, 100}),
    [](const auto& info) { return std::string(info.param.label); });

// The painter's division by a blended pixel's alpha, a multiplication by its reciprocal,
// is exact for every alpha and every numerator the blend makes: both sides are constant
// from a multiple of the alpha up to the number before the next, so checking those two
// numbers for every multiple checks every numerator.
TEST(PaintersDivision, IsExactForEveryAlphaAndNumerator) {
  const painting::Reciprocals r;
  for (unsigned d = painting::Reciprocals::kLeast; d <= painting::Reciprocals::kMost; ++d) {
    for (unsigned n = 0; n < painting::Reciprocals::kNumeratorsBelow; n += d) {
      if (r.Divide(n, d) != n / d) FAIL() << n << " / " << d;
      if (n > 0 && r.Divide(n - 1, d) != (n - 1) / d) FAIL() << n - 1 << " / " << d;
    }
    const unsigned last = painting::Reciprocals::kNumeratorsBelow - 1;
    if (r.Divide(last, d) != last / d) FAIL() << last << " / " << d;
  }
}

// Tiles of no size or of negative sizes, whose rectangle lies outside their image or
// reaches past the ends of the coordinates, or whose background is missing, draw nothing
// and harm nothing (no overflow, no read outside an image, under the sanitizers as well):
// the picture is the one without them.
struct NothingTile {
  const char* label;
  std::int32_t x, y, background, tx, ty, w, h;
};

void PrintTo(const NothingTile& c, std::ostream* os) { *os << c.label; }

class TilesThatDrawNothing : public ::testing::TestWithParam<NothingTile> {};

TEST_P(TilesThatDrawNothing, LeaveThePictureAsWithoutThem) {
  const NothingTile& c = GetParam();
  Project p = Scene(810);
  // Many of it in place of the scene's tiles, so that its image, were it drawn from,
  // would be held in memory.
  TheRoom(p).tiles.clear();
  for (std::int32_t i = 0; i < 64; ++i) {
    TheRoom(p).tiles.push_back(
        sections::RoomTile{i, c.x, c.y, c.background, c.tx, c.ty, c.w, c.h, -i, 10000001 + i, false});
  }
  const fixture::DecodedPng decoded = LevelPicture(p);
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.width, 12u);
  ASSERT_EQ(decoded.height, 8u);
  EXPECT_EQ(Pixels(decoded), Expected(false));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, TilesThatDrawNothing,
    ::testing::Values(NothingTile{"no_width", 4, 4, 2, 0, 0, 0, 2},
                      NothingTile{"negative_height", 4, 4, 2, 0, 0, 2, -5},
                      NothingTile{"negative_sizes_at_the_ends", 4, 4, 2, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
                      NothingTile{"right_of_its_image", 4, 4, 2, 2, 0, 2, 2},
                      NothingTile{"above_its_image", 4, 4, 2, 0, -2, 2, 2},
                      NothingTile{"from_the_far_left_of_the_coordinates", 4, 4, 2, INT32_MIN, 0, INT32_MAX, 2},
                      NothingTile{"from_the_far_right_of_the_coordinates", 4, 4, 2, INT32_MAX, 0, INT32_MAX, 2},
                      NothingTile{"far_left_of_the_room", INT32_MIN, 4, 2, 0, 0, 2, 2},
                      NothingTile{"far_below_the_room", 4, INT32_MAX, 2, 0, 0, 2, 2},
                      NothingTile{"of_a_deleted_background", 4, 4, 1, 0, 0, 2, 2}),
    [](const auto& info) { return std::string(info.param.label); });

// Whether an animation's encoder would stay within what it may hold: frames whose pixels
// fit need no trial; frames of noise, which encode to their own size, are refused once
// twice their encoding passes the bound; frames of flat colour, whose pixels alone would
// pass it, are encoded one by one and fit; buffers of a few frames that pass it alone
// refuse at once; a frame that cannot be had is left for the encoding to find.
struct FitCase {
  const char* label;
  std::int32_t side, frames;
  bool noise;
  std::uint64_t most;
  bool fits;
  bool missing = false;  // the second frame cannot be had
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

class Frames final : public RgbaFrames {
 public:
  explicit Frames(const FitCase& c) : c_(c) {}
  bool Frame(std::int32_t index, std::uint8_t* rgba) override {
    ++asked;
    if (c_.missing && index == 1) return false;
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(index);
    const std::size_t bytes = static_cast<std::size_t>(c_.side) * c_.side * 4;
    for (std::size_t i = 0; i < bytes; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      rgba[i] = c_.noise ? static_cast<std::uint8_t>(state) : static_cast<std::uint8_t>(40 + index);
    }
    return true;
  }
  int asked = 0;

 private:
  const FitCase& c_;
};

class AnimationMemory : public ::testing::TestWithParam<FitCase> {};

TEST_P(AnimationMemory, FitsAsTheEncoderWouldHoldIt) {
  const FitCase& c = GetParam();
  Frames frames(c);
  const WebpAnimation animation{c.side, c.side, c.frames, 33};
  EXPECT_EQ(WebpAnimationFits(animation, frames, c.most), c.fits);
  const std::uint64_t frame = std::uint64_t{4} * c.side * c.side;
  if (2 * (frame * c.frames + frame * c.frames / 8) + kWebpFrameBuffers * frame <= c.most) {
    EXPECT_EQ(frames.asked, 0);  // no trial when the pixels fit
  }
}

constexpr std::uint64_t kMiBytes = std::uint64_t{1} << 20;
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationMemory,
    ::testing::Values(FitCase{"small_frames", 32, 8, true, 16 * kMiBytes, true},
                      FitCase{"noise_past", 256, 16, true, 4 * kMiBytes, false},
                      FitCase{"noise_within", 256, 2, true, 4 * kMiBytes, true},
                      FitCase{"flat_past_by_pixels", 256, 16, false, 4 * kMiBytes, true},
                      FitCase{"buffers_past", 512, 2, false, 4 * kMiBytes, false},
                      FitCase{"frame_missing", 256, 16, true, 4 * kMiBytes, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(Families, RoomPictures, ::testing::Values(530, 600, 701, 800, 810));

}  // namespace
}  // namespace korvane
