#pragma once

// --everything: every room also as a map of the Tiled editor (its XML form, TMX), beside
// its JSON file and picture, Roomy/FRAGMENT.tmx, drawn by Tiled as RoomPicture draws it:
//
//   - orthogonal, of the room's size in pixels with tiles of 1 x 1 (a map's size is a whole
//     number of tiles, and a room's size need not be a multiple of its snap), the room's
//     fields (caption, speed, persistent, snap, creation code, ...) as its properties;
//   - the room's colour, when it draws it, as the map's background colour and as the
//     bottom layer, an image of one pixel of that colour repeated over the map (a renderer
//     need not draw the background colour);
//   - the backgrounds as image layers in the room's order, each at its offset and repeated
//     as set; a stretched one as its image scaled to the room's size (as the picture
//     scales it); an invisible one as a hidden layer; the foregrounds above the rest;
//   - the tiles and the instances of each depth, higher depth below, as object layers
//     drawn in their order ("index"): of one depth, the instances first and the tiles
//     above them, each in the file's order, as the picture draws them. A tile is a tile
//     object of its background's grid tileset when the background is set up as a tile
//     set whose grid the tile keeps (its size, on a cell, with the same offset and
//     separation across as down, which is all Tiled's margin and spacing can say);
//     otherwise of an image-collection tileset of its background, whose every tile is one
//     rectangle used (Tiled cannot cut an arbitrary rectangle from an image); an instance
//     a tile object of the sprites' tileset (its sprite's first subimage), placed by the
//     sprite's origin, named after its object, with the object, the instance id and its
//     creation code as properties. Instances that draw nothing (no sprite, an object not
//     visible, an image not kept) go into a hidden layer as points, so none is lost;
//   - the views as rectangles in a hidden layer.
// The tilesets and images are written once per project into Roomy/tilesety/ (paths in the
// maps are relative, so the folder can be moved): each image the first time a map needs
// it, the tilesets (sprity.tsx, background_N--NAME.tsx, background_N--NAME--siatka.tsx for
// a grid) after the last room, holding every tile the maps use. Every image is a PNG with alpha made from the image KeptImages holds,
// the one the pictures are drawn from, so that its transparency is the picture's in every
// version. A map is written through a scratch file (TmxText) and stored as any file is.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "everything/kept_images.h"
#include "everything/room_picture.h"
#include "sections/section_entries.h"
#include "writing/item_store.h"
#include "common/file_output.h"
#include "common/walk_observer.h"

namespace korvane {

// `text` made safe for an XML attribute's value or an element's text: &, <, >, " and '
// escaped, line breaks and tabs as character references, every other control character
// (which XML 1.0 cannot hold) as U+FFFD.
std::string XmlEscaped(std::string_view text);

class TiledMaps {
 public:
  // The most different tile rectangles all the maps of a project use together (each one
  // image and a record): far more than any game has, few enough that a hostile file
  // costs little memory.
  static constexpr std::size_t kMostTiles = std::size_t{1} << 18;
  // The most bytes of creation code a map holds as properties; past that an instance
  // names only its code's file.
  static constexpr std::size_t kMostCodeBytes = std::size_t{4} << 20;

  // `looks`: what the instances draw (the room picture's record of the objects); `pixels`:
  // the most pixels all the images of the project's maps may have together (each image is
  // made once), so that making them costs time in proportion to the file, as the rooms'
  // pictures do (RoomPicture): without it, a file could ask for a large background
  // stretched to a thousand room sizes, or a thousand rectangles of it, each one image.
  TiledMaps(const KeptImages& kept, ResourceOutput& output, const RoomPicture& looks,
            std::uint64_t pixels)
      : kept_(kept), output_(output), looks_(looks), pixels_left_(pixels) {}

  // `caption` and `code` as UTF-8.
  void Begin(const sections::RoomEntry& room, std::string caption, std::string code,
             std::string code_file);
  // `object_name` as UTF-8 (empty when unknown); `code` as UTF-8, `code_file` its file.
  void Instance(const sections::RoomInstance& instance, const std::string& object_name,
                std::string code, std::string code_file);
  void Tile(const sections::RoomTile& tile);
  // Writes the images the room's map needs that are not written yet, then the map
  // Roomy/`fragment`.tmx, and logs them.
  void Store(ItemStore& store, WalkObserver* observer, const std::string& name,
             const std::string& fragment);
  // After the last room: writes the tilesets the maps use.
  void Finish(ItemStore& store, WalkObserver* observer);

 private:
  // An image-collection tileset: each tile one image file of Roomy/tilesety.
  struct TileImage {
    std::string file;  // in Roomy/tilesety
    KeptImage image;
    std::int32_t sx = 0, sy = 0, w = 0, h = 0;  // the rectangle of `image` it shows
  };
  struct Tileset {
    std::string stem;  // its .tsx file's name without the extension
    std::string name;  // as Tiled shows it
    // A grid tileset: cut from one image (`grid_file`, every tile `grid`'s size).
    std::optional<Tiling> grid;
    std::string grid_file;
    KeptImage grid_image;
    std::int32_t columns = 0, rows = 0;
    std::vector<TileImage> tiles;  // by tile id
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>,
             std::int32_t>
        ids;  // (entry or rectangle) -> tile id
  };
  // One tile object of a layer: `set` (0 the sprites, 1 + N background N's tiles, kGrid +
  // N background N's grid) and its tile id; or, for an instance that draws nothing, set -1
  // (a point).
  static constexpr std::int64_t kGrid = std::int64_t{1} << 32;
  struct Placed {
    std::int32_t depth = 0;
    bool instance = false;
    std::int64_t set = -1;
    std::int32_t tile = 0;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::int32_t id = 0;      // the instance's or tile's id
    std::int32_t object = -1;  // the instance's object
    std::string code, code_file;  // the object's name: object_names_
  };
  struct ImageLayer {
    std::string name;
    std::string file;  // in Roomy/tilesety
    std::int32_t width = 0, height = 0;
    std::int32_t x = 0, y = 0;
    bool repeat_x = false, repeat_y = false, visible = true, foreground = false;
  };
  // An image of Roomy/tilesety to be written before the map that first needs it: `w` x `h`
  // pixels from (sx, sy) of `image`, or, stretched, the whole image scaled to `w` x `h`;
  // a one-pixel image of `colour` when `image` is null.
  struct Pending {
    std::string file;
    std::optional<KeptImage> image;
    std::int32_t sx = 0, sy = 0, w = 0, h = 0;
    bool stretched = false;
    std::uint32_t colour = 0;  // 0xRRGGBB
  };

  Tileset& TilesetOf(std::int64_t set);
  // The id of the tile (x, y, w, h) of `background` in its grid tileset, when the
  // background is set up as one that holds it there.
  std::optional<std::int32_t> GridTile(const KeptBackground& background, std::int32_t x,
                                       std::int32_t y, std::int32_t w, std::int32_t h);
  // The id in tileset `set` of the rectangle `key`, added (with its image to write) when
  // new; nullopt, and the map says why, when the project's maps hold kMostTiles already or
  // have used up their pixels.
  std::optional<std::int32_t> TileId(std::int64_t set, const std::tuple<std::int32_t, std::int32_t,
                                     std::int32_t, std::int32_t, std::int32_t>& key,
                                     const TileImage& tile);
  // Names an image to be written before the next map, once; false (and the map says why)
  // when the project's maps have used up their pixels.
  bool Need(Pending pending);
  void LeftOut(const std::string& what);
  std::string BackgroundStem(std::int32_t index) const;
  void StoreImages(ItemStore& store, WalkObserver* observer);
  void StoreMap(ItemStore& store, const std::string& fragment);

  const KeptImages& kept_;
  ResourceOutput& output_;
  const RoomPicture& looks_;

  // The project's: the tilesets (by set), the images written or to be written.
  std::map<std::int64_t, Tileset> tilesets_;
  std::size_t tiles_ = 0;
  std::uint64_t pixels_left_;
  std::set<std::string> images_;  // every image file named so far
  std::vector<Pending> pending_;  // those the current room's map needs first

  // The current room's.
  std::int32_t width_ = 0, height_ = 0;
  std::optional<std::uint32_t> colour_;  // 0xRRGGBB, when the room draws its colour
  std::string properties_;  // the map's <properties> element
  std::vector<ImageLayer> layers_;
  std::vector<Placed> placed_;
  std::map<std::int32_t, std::string> object_names_;  // of the room's instances' objects
  std::vector<sections::RoomView> views_;
  bool too_many_ = false;
  std::size_t code_bytes_ = 0;
  std::vector<std::string> left_out_;
};

}  // namespace korvane
