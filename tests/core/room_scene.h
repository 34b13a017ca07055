#pragma once

// A small project whose room pictures are known pixel by pixel, in each layout family: a
// stretched background, a tiled one with an offset, a foreground one, tiles at several
// depths, instances of objects with and without sprites, a transparent sprite (a colour key
// before 8.x, alpha in 8.x), deleted and empty slots, and references to images that are not
// there. The room pictures' tests and the Tiled maps' tests draw it.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "image_fixture.h"

namespace korvane::room_scene {

using fixture::Block;
using fixture::Bytes;
using fixture::Project;
using sections::EntryName;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& p) {
  return out << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

constexpr Rgba kRoom{10, 20, 30}, kE{200, 0, 0}, kF{0, 200, 0}, kA{250, 250, 0}, kB{0, 250, 250},
    kC{250, 0, 250}, kD{120, 120, 120}, kG{1, 2, 3}, kH{40, 80, 160}, kI{255, 255, 255},
    kKey{0, 0, 255}, kJ{99, 0, 99};

// An image of `width` x `height` pixels, top row first, stored as the version stores it:
// a zlib block of a 24-bit BMP before 8.x (alpha then comes from the colour key), raw BGRA
// pixels in 8.x (with their alpha).
inline Block Image(std::int32_t version, std::int32_t width, const std::vector<Rgba>& pixels) {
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

inline fixture::Sprite SpriteOf(std::int32_t version, const std::string& name, std::int32_t width,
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

inline fixture::Background BackgroundOf(std::int32_t version, const std::string& name,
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

inline EntryName Name(std::int32_t index, const std::string& name, std::int32_t version) {
  EntryName e{index, name, std::nullopt};
  if (version >= 800) e.changed = 40942.5;
  return e;
}

// The frames of spr_anim: 2 x 1 each, all different; in 8.x with partial alpha.
inline std::vector<std::vector<Rgba>> AnimFrames(std::int32_t version) {
  std::vector<std::vector<Rgba>> frames;
  for (int k = 0; k < 3; ++k) {
    const auto alpha = static_cast<std::uint8_t>(version >= 800 ? 100 + 40 * k : 255);
    frames.push_back({Rgba{static_cast<std::uint8_t>(50 * k), 10, 20, 255},
                      Rgba{5, static_cast<std::uint8_t>(60 * k + 1), 7, alpha}});
  }
  return frames;
}

inline Project Scene(std::int32_t version) {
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


}  // namespace korvane::room_scene
