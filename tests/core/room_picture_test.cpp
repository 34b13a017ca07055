// --everything draws every room (Roomy/NAME.png) and shows every sprite of several
// subimages in motion (Sprity/NAME.webp and Sprity/NAME_stripN.png), in each layout family.
// A small project whose pictures are known pixel by pixel: a stretched background, a tiled
// one with an offset, a foreground one, tiles at several depths, instances of objects with
// and without sprites, a transparent sprite (a colour key before 8.x, alpha in 8.x), deleted
// and empty slots, and references to images that are not there. PNGs are read back with
// libpng, the animation with libwebp's own animation decoder.

#include <gtest/gtest.h>

#include <webp/demux.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "image_fixture.h"
#include "recording_window.h"
#include "run/project_walk.h"

namespace korvane {
namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::Project;
using sections::EntryName;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
  return out << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

constexpr Rgba kRoom{10, 20, 30}, kE{200, 0, 0}, kF{0, 200, 0}, kA{250, 250, 0}, kB{0, 250, 250},
    kC{250, 0, 250}, kD{120, 120, 120}, kG{1, 2, 3}, kH{40, 80, 160}, kI{255, 255, 255},
    kKey{0, 0, 255}, kJ{99, 0, 99};

// An image of `width` x `height` pixels, top row first, stored as the version stores it:
// a zlib block of a 24-bit BMP before 8.x (alpha then comes from the colour key), raw BGRA
// pixels in 8.x (with their alpha).
Block Image(std::int32_t version, std::int32_t width, const std::vector<Rgba>& pixels) {
  const auto height = static_cast<std::int32_t>(pixels.size()) / width;
  if (version >= 800) {
    Bytes bgra;
    for (const Rgba& p : pixels) {
      bgra += static_cast<char>(p.b);
      bgra += static_cast<char>(p.g);
      bgra += static_cast<char>(p.r);
      bgra += static_cast<char>(p.a);
    }
    return Block::Raw(bgra);
  }
  fixture::Picture picture{width, height, {}};
  for (const Rgba& p : pixels) picture.pixels.push_back({p.r, p.g, p.b});
  return Block::Zlib(fixture::EncodeBmp(picture));
}

fixture::Sprite SpriteOf(std::int32_t version, const std::string& name, std::int32_t width,
                         const std::vector<std::vector<Rgba>>& frames, std::int32_t ox,
                         std::int32_t oy, bool transparent) {
  fixture::Sprite s;
  s.name = name;
  s.width = width;
  s.height = frames.empty() ? 0 : static_cast<std::int32_t>(frames[0].size()) / width;
  for (const auto& frame : frames) s.subimages.push_back(Image(version, width, frame));
  SpriteProperties p;
  p.width = s.width;
  p.height = s.height;
  p.origin_x = ox;
  p.origin_y = oy;
  p.transparent = transparent;
  s.properties = p;
  return s;
}

fixture::Background BackgroundOf(std::int32_t version, const std::string& name,
                                 std::int32_t width, const std::vector<Rgba>& pixels) {
  fixture::Background b;
  b.name = name;
  b.width = width;
  b.height = static_cast<std::int32_t>(pixels.size()) / width;
  b.images = {Image(version, width, pixels)};
  BackgroundProperties p;
  p.width = b.width;
  p.height = b.height;
  p.transparent = false;
  b.properties = p;
  return b;
}

EntryName Name(std::int32_t index, const std::string& name, std::int32_t version) {
  EntryName e{index, name, std::nullopt};
  if (version >= 800) e.changed = 40942.5;
  return e;
}

// The frames of spr_anim: 2 x 1 each, all different; in 8.x with partial alpha.
std::vector<std::vector<Rgba>> AnimFrames(std::int32_t version) {
  std::vector<std::vector<Rgba>> frames;
  for (int k = 0; k < 3; ++k) {
    const auto alpha = static_cast<std::uint8_t>(version >= 800 ? 100 + 40 * k : 255);
    frames.push_back({Rgba{static_cast<std::uint8_t>(50 * k), 10, 20, 255},
                      Rgba{5, static_cast<std::uint8_t>(60 * k + 1), 7, alpha}});
  }
  return frames;
}

Project Scene(std::int32_t version) {
  Project p = fixture::CompleteProject(version);
  const bool eight = version >= 800;
  const Rgba key = eight ? Rgba{kKey.r, kKey.g, kKey.b, 0} : kKey;
  p.sprites = {SpriteOf(version, "spr_solid", 2, {{kH, kH, kH, kH}}, 1, 1, false),
               fixture::Sprite{false, "deleted", {}},
               // Its bottom-left pixel is the key: transparent before 8.x by the flag.
               SpriteOf(version, "spr_key", 2, {{kI, key, key, kI}}, 0, 0, true),
               SpriteOf(version, "spr_empty", 1, {}, 0, 0, false),
               SpriteOf(version, "spr_dot", 1, {{kJ}}, 0, 0, false),
               SpriteOf(version, "spr_anim", 2, AnimFrames(version), 0, 0, false)};
  p.sprites[3].subimages = {std::nullopt};  // an empty slot
  p.sprites[3].width = p.sprites[3].height = eight ? 0 : 1;
  p.backgrounds = {BackgroundOf(version, "bg_stretch", 2, {kE, kF}),
                   fixture::Background{false, "deleted", {}},
                   BackgroundOf(version, "bg_tile", 2, {kA, kB, kC, kD}),
                   BackgroundOf(version, "bg_fore", 1, {kG})};

  fixture::ProjectSections s = fixture::CompleteSections(version);
  const fixture::ObjectItem model = *s.objects[0];
  auto object = [&](std::int32_t index, const std::string& name, std::int32_t sprite,
                    bool visible, std::int32_t depth) {
    fixture::ObjectItem o = model;
    o.events = {};
    o.object.entry = Name(index, name, version);
    o.object.sprite = sprite;
    o.object.visible = visible;
    o.object.depth = depth;
    o.object.mask = -1;
    return o;
  };
  s.objects = {object(0, "obj_solid", 0, true, 0),    object(1, "obj_nosprite", -1, true, 0),
               object(2, "obj_hidden", 0, false, 0),  object(3, "obj_key", 2, true, 7),
               object(4, "obj_dot", 4, true, 0),      object(5, "obj_missing", 9, true, 0),
               object(6, "obj_empty", 3, true, 0)};
  fixture::RoomItem room = *s.rooms[0];
  sections::RoomEntry& r = room.room;
  r.creation_code.clear();
  r.width = 12;
  r.height = 8;
  r.colour = 0x001E140A;
  r.draw_colour = true;
  for (auto& b : r.backgrounds) b = sections::RoomBackground{false, false, -1, 0, 0, false, false,
                                                             0, 0, b.stretch ? std::optional(false)
                                                                             : std::nullopt};
  auto& bg = r.backgrounds;
  bg[0].visible = true;
  bg[0].background = 0;
  if (bg[0].stretch) bg[0].stretch = true;
  bg[1].visible = true;
  bg[1].background = 2;
  bg[1].x = 1;
  bg[1].y = 2;
  bg[1].tile_h = true;
  bg[2].visible = true;
  bg[2].foreground = true;
  bg[2].background = 3;
  bg[2].x = 11;
  bg[2].y = 7;
  bg[3].visible = true;
  bg[3].background = 7;  // no such background
  auto instance = [](std::int32_t index, std::int32_t x, std::int32_t y, std::int32_t object) {
    return sections::RoomInstance{index, x, y, object, 100001 + index, "", false};
  };
  room.instances = {instance(0, 8, 6, 0), instance(1, 1, 1, 1), instance(2, 0, 0, 2),
                    instance(3, 4, 5, 3), instance(4, 8, 6, 4), instance(5, 0, 0, 5),
                    instance(6, 0, 0, 6), instance(7, 0, 0, 42)};
  auto tile = [](std::int32_t index, std::int32_t x, std::int32_t y, std::int32_t background,
                 std::int32_t tx, std::int32_t ty, std::int32_t w, std::int32_t h,
                 std::int32_t depth) {
    return sections::RoomTile{index, x, y, background, tx, ty, w, h, depth, 10000001 + index, false};
  };
  room.tiles.clear();
  if (r.entry_version == 541) {
    room.tiles = {tile(0, 4, 5, 2, 1, 0, 1, 2, 10), tile(1, 4, 5, 2, 0, 0, 1, 1, 5),
                  tile(2, 7, 5, 2, 0, 0, 1, 1, 0), tile(3, 0, 0, 1, 0, 0, 1, 1, 0)};
  }
  s.rooms = {room};
  p.sections = s;
  return p;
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

class RoomPictures : public ::testing::TestWithParam<std::int32_t> {
 protected:
  WalkReport Walk(const Bytes& bytes, bool png = false) {
    std::filesystem::remove_all(dir_ / "out");
    fixture::WriteFile(dir_ / "gra.gmk", bytes);
    std::filesystem::create_directory(dir_ / "out");
    window_ = std::make_unique<fixture::RecordingWindow>(dir_ / "gra.gmk", dir_ / "out");
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = true;
    options.png = png;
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
    {"a room too large for what the run may write is refused, not allocated",
     [](Project& p, std::int32_t) {
       p.sections->rooms[0]->room.width = 1000000;
       p.sections->rooms[0]->room.height = 1000000;
     },
     "   Właściwości",
     {"   Obraz", "   Nie zapisano: plik zbyt duży."},
     "Roomy/rm_level1.png"},
    {"a room wider than any image is refused",
     [](Project& p, std::int32_t) {
       p.sections->rooms[0]->room.width = (1 << 16) + 1;
       p.sections->rooms[0]->room.height = 1;
     },
     "   Właściwości",
     {"   Obraz", "   Nie zapisano: plik zbyt duży."},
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

INSTANTIATE_TEST_SUITE_P(Families, RoomPictures, ::testing::Values(530, 600, 701, 800, 810));

}  // namespace
}  // namespace korvane
