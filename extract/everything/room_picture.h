#pragma once

// --everything: every room drawn as the game shows it at its start, views left aside, into
// Roomy/FRAGMENT.png beside its JSON file (FRAGMENT being the room's claimed fragment):
//
//   1. the room's colour, when its "draw background colour" flag is set (the picture is
//      then opaque RGB; otherwise it starts fully transparent and is RGBA);
//   2. its visible backgrounds that are not foregrounds, in their order, each at its
//      offset, repeated across the room horizontally and/or vertically as set; a stretched
//      one is scaled to the room's size (from its offset);
//   3. its tiles (each the given rectangle of its background, at its position) and its
//      instances (each its object's sprite, subimage 0, placed by the sprite's origin; an
//      object without a sprite or not visible draws nothing), together by depth: higher
//      depth first, equal depths in the file's order (instances before tiles);
//   4. its visible foreground backgrounds, as in 2.
// Images are drawn with their transparency over what is under them (straight alpha).
//
// The images come from KeptImages; those missing or damaged are left out and named in a
// line after the picture's. The picture is made a band of rows at a time, straight into
// the PNG encoder: memory holds a band (at most kBandBytes), one record per tile and
// instance and, for the picture being drawn, the images drawn from that are held whole
// (RoomPainter: at most RoomPainter::kMostHeldBytes, each no larger than what is drawn
// from it). The picture's bytes count against the run's write budget as they are
// written, like any file's: the PNG goes into a scratch file of the output and is copied
// into place once complete, so that one that passes the budget leaves no file and is
// logged as too large.
//
// A room larger than kLargestSide on a side or kMostPixels in all is drawn scaled down by
// the smallest whole factor k that makes it fit (SizeFor): pixel (X, Y) of the picture is
// the room's pixel at the middle of the k x k square it stands for, (kX + k/2, kY + k/2),
// clamped to the room. One pixel of the room is worked out per pixel of the picture, so the
// time a picture takes follows the pixels drawn, whatever k is; a box average would cost
// k x k as much (a 64000 x 48000 room at 1:10 would take 100 times as long). The picture's
// line says the scale. One of more than kMostDrawn tiles and instances, or of no size, is
// not drawn, with a line that says why.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "everything/kept_images.h"
#include "images/png_writer.h"
#include "sections/section_entries.h"
#include "writing/item_store.h"
#include "common/file_output.h"
#include "common/walk_observer.h"

namespace korvane {

// The part of a tile's rectangle that lies inside its background's image (the rest draws
// nothing): where it starts in the image and in the room, and its size; nothing when no
// part of it does. The picture and the map cut a tile alike.
struct TilePart {
  std::int32_t image_x, image_y;  // in the image
  std::int32_t room_x, room_y;    // in the room
  std::int32_t w, h;
};
std::optional<TilePart> TilePartInImage(const sections::RoomTile& tile, const KeptImage& image);

class RoomPicture {
 public:
  static constexpr std::size_t kMostDrawn = std::size_t{1} << 17;
  static constexpr std::size_t kBandBytes = std::size_t{4} << 20;
  // The largest picture drawn at full size: 32 Mi pixels is 128 MiB at 4 bytes a pixel,
  // what Qt 6's image reader opens by default (the window's toolkit; a larger picture is
  // refused there unless the program raises the limit), and well within what browsers and
  // common viewers open. Even at 50 ns a pixel (painting and compressing) it takes under
  // 2 s; measured when the painter still drew pixel by pixel, 8 ns a pixel for flat colour,
  // 30 under a tiled texture (drawing by spans made drawing and encoding a picture 1.2 to
  // 2.6 times faster: docs/benchmarks.md, "The room painter"). 16,384 on a
  // side is the widest texture most graphics cards hold, which viewers that draw with them
  // need, and the width and height ImageMagick's default policy on Debian allows; it keeps
  // a long thin room viewable.
  static constexpr std::int32_t kLargestSide = 16384;
  static constexpr std::uint64_t kMostPixels = std::uint64_t{32} << 20;

  // The size a room of `width` x `height` is drawn at: `scale` the smallest whole factor
  // k with ceil(width / k) <= kLargestSide, ceil(height / k) <= kLargestSide and their
  // product <= kMostPixels (1 for any room that fits). Null for a room of no size, which
  // is not drawn.
  struct Size {
    std::int32_t scale = 1;
    std::int32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
  };
  static std::optional<Size> SizeFor(std::int32_t width, std::int32_t height);

  // `output`: where the PNG is made before it is stored (a scratch file); `pixels`: the
  // most pixels all the rooms of the project may have drawn together, counted as drawn
  // (after scaling): each picture's pixels once, and again for every background, tile and
  // instance over them, so that drawing costs time in proportion to the file, however many
  // rooms it names and however often they draw over the same pixels. A picture that would
  // pass what is left is not drawn, with a line that says why. Reading the images costs
  // what is drawn of them too: a row of a background far wider than the picture is read
  // only where the picture shows it.
  RoomPicture(const KeptImages& kept, ResourceOutput& output, std::uint64_t pixels)
      : kept_(kept), output_(output), pixels_left_(pixels) {}

  // An object, as read before the rooms: what its instances draw.
  void Object(const sections::ObjectEntry& object);

  void Begin(const sections::RoomEntry& room);
  void Instance(const sections::RoomInstance& instance);
  void Tile(const sections::RoomTile& tile);
  // Draws the room begun last into Roomy/`fragment`.png and logs it.
  void Store(ItemStore& store, WalkObserver* observer, const std::string& name,
             const std::string& fragment);

  // One image drawn: `w` x `h` pixels from (sx, sy) of `image`, at (x, y) of the room.
  struct Drawn {
    std::int32_t depth = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t sx = 0, sy = 0, w = 0, h = 0;
    KeptImage image;
  };
  struct Layer {
    KeptImage image;
    std::int32_t x = 0, y = 0;
    bool tile_h = false, tile_v = false, stretch = false, foreground = false;
  };

  // What the instances of an object draw, as read before the rooms.
  struct Look {
    std::int32_t index = 0;
    std::int32_t sprite = -1;
    std::int32_t depth = 0;
    bool visible = true;
  };
  // The look of the object at `index`; null when no such object was read.
  const Look* LookOf(std::int32_t index) const;

 private:
  void LeftOut(const char* kind, const std::string& what);
  void LeftOutSprite(std::int32_t index);
  void LeftOutBackground(std::int32_t index);
  void Add(const Drawn& drawn);

  const KeptImages& kept_;
  ResourceOutput& output_;
  std::uint64_t pixels_left_;
  std::vector<Look> looks_;  // by object index, ascending

  std::int32_t width_ = 0, height_ = 0;
  bool draw_colour_ = false;
  std::int32_t colour_ = 0;
  std::vector<Layer> layers_;
  std::vector<Drawn> drawn_;
  bool too_many_ = false;
  std::vector<std::string> left_out_;  // "sprite NAME", ... each once, in order of meeting
  bool more_left_out_ = false;
};

// Stores the PNG `png` as `file` in `folder` through a scratch file of `output`, as a room's
// picture is stored: its bytes count against the write budget as they are made, and one
// that cannot be made in full leaves no file and is logged with why.
void StorePngThroughScratch(ItemStore& store, ResourceOutput& output, const PngContent& png,
                            Subfolder folder, const FileName& file, const std::string& line);

}  // namespace korvane
