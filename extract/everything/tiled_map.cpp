/*
 * Turns rooms into Tiled maps (.tmx) together with the tilesets (.tsx) and PNG images they refer
 * to. For each room Begin comes first, then Instance and Tile, which only gather what is placed,
 * then Store, which writes the queued images and the map. Tilesets, image names and the pixel
 * budget are shared by the rooms, so a sprite or background piece used in several of them is
 * written once. Finish writes the tilesets and has to come after the last room, because each room
 * may still add tiles. Tile ids already stand in written maps, so a tileset's tiles may be
 * appended to but not reordered.
 */
#include "everything/tiled_map.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "everything/text_content.h"
#include "images/png_writer.h"
#include "common/texts.h"

namespace korvane {
namespace {

// LeftOut drops further reasons without a word once this many are held, which bounds the length of
// the room's line.
constexpr std::size_t kMostLeftOutNamed = 10;
// The longest entry name a tileset's files carry; past it they are named by the index alone.
constexpr std::size_t kLongestNameInFile = 120;
// A map names its tilesets and images through this prefix, while a tileset names its images bare,
// since both are stored in Subfolder::RoomTilesets.
constexpr char kTilesetsPath[] = "tilesety/";

// The rows of a tileset's image as the encoder asks for them: a rectangle of a kept image
// (R, G, B, A), the whole image scaled to its size, or one pixel of a colour (R, G, B).
class ImageRows final : public PngRows {
 public:
  // The image is held by reference, so it must outlive the rows. source_ takes one row as read
  // from the kept image: the image's full width when stretched, else just the w pixels of the
  // rectangle.
  ImageRows(const KeptImages& kept, const std::optional<KeptImage>& image, std::int32_t sx,
            std::int32_t sy, std::int32_t w, bool stretched, std::int32_t h, std::uint32_t colour)
      : kept_(kept), image_(image), sx_(sx), sy_(sy), w_(w), h_(h), stretched_(stretched),
        colour_(colour) {
    if (image_) source_.resize(static_cast<std::size_t>(stretched ? image_->width : w) * 4);
  }

  void Row(std::uint32_t y, std::uint8_t* row) override {
    // Only one pixel of three bytes is filled in, so a colour image has to be 1 pixel wide and
    // written without alpha, as Begin and StoreImages arrange.
    if (!image_) {
      row[0] = static_cast<std::uint8_t>(colour_ >> 16);
      row[1] = static_cast<std::uint8_t>(colour_ >> 8);
      row[2] = static_cast<std::uint8_t>(colour_);
      return;
    }
    const std::size_t bytes = static_cast<std::size_t>(w_) * 4;
    if (stretched_) {
      // As the picture scales it: pixel (X, Y) shows (X * width / w, Y * height / h).
      const auto sy = static_cast<std::int32_t>(std::int64_t{y} * image_->height / h_);
      // A row that cannot be read comes out fully transparent and the rest of the image is still
      // made.
      if (!kept_.ReadPixels(*image_, 0, sy, image_->width, source_.data())) {
        std::fill(row, row + bytes, 0);
        return;
      }
      for (std::int32_t x = 0; x < w_; ++x) {
        // Rounds down, so the last column stays inside the source: an image 100 wide stretched to
        // 640 gives 639 * 100 / 640 = 99. The product is taken in 64 bits because two large sides
        // could overflow 32.
        const auto sx = static_cast<std::size_t>(std::int64_t{x} * image_->width / w_);
        Rgba(&source_[sx * 4], row + static_cast<std::size_t>(x) * 4);
      }
      return;
    }
    if (!kept_.ReadPixels(*image_, sx_, sy_ + static_cast<std::int32_t>(y), w_, source_.data())) {
      std::fill(row, row + bytes, 0);
      return;
    }
    for (std::int32_t x = 0; x < w_; ++x) {
      Rgba(&source_[static_cast<std::size_t>(x) * 4], row + static_cast<std::size_t>(x) * 4);
    }
  }

 private:
  // Kept pixels have blue first and PNG wants red first, so bytes 0 and 2 change places.
  static void Rgba(const std::uint8_t* bgra, std::uint8_t* rgba) {
    rgba[0] = bgra[2];
    rgba[1] = bgra[1];
    rgba[2] = bgra[0];
    rgba[3] = bgra[3];
  }

  const KeptImages& kept_;
  const std::optional<KeptImage>& image_;
  std::int32_t sx_, sy_, w_, h_;
  bool stretched_;
  std::uint32_t colour_;
  std::vector<std::uint8_t> source_;
};

// A map's or tileset's XML text, made as it is written: into a scratch file of the output
// (counted against the write budget), or where there is none into memory up to 16 MiB, and
// stored whole under its name at the end.
class XmlFile {
 public:
  // The failure is not looked at: a null scratch_ is what sends the text to memory_ from here on.
  XmlFile(ResourceOutput& output, Subfolder folder) {
    WriteResult failure;
    scratch_ = output.OpenScratch(folder, failure);
  }

  XmlFile& operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kPiece) Flush();
    return *this;
  }
  XmlFile& operator<<(std::int64_t number) { return *this << std::string_view(std::to_string(number)); }

  // To be called once, after the last <<, since it flushes what is still buffered. A text that
  // failed on the way is stored as empty content together with its failure, so that the store gets
  // the name, the line and the reason but no half-written XML.
  void Store(ItemStore& store, Subfolder folder, const FileName& name, const std::string& line) {
    Flush();
    if (failed_) {
      const WriteResult failure =
          scratch_ ? scratch_->failure() : WriteResult{WriteFailure::TooLarge, EFBIG};
      // Should the scratch file report no failure of its own, the result is set to TooLarge, so a
      // failed text is not passed on as written.
      store.StoreContent(BytesContent({}), folder, name, line,
                         failure.written() ? WriteResult{WriteFailure::TooLarge, EFBIG} : failure);
      return;
    }
    if (scratch_) {
      // The text was written from start to end, so the position after the last write is its size.
      // ScratchCopy reads by offset and needs no rewind.
      const off_t size = ::lseek(scratch_->fd(), 0, SEEK_CUR);
      store.StoreContent(ScratchCopy(scratch_->fd(), size < 0 ? 0 : static_cast<std::uint64_t>(size),
                                     ScratchCopy::Holds::Xml),
                         folder, name, line);
    } else {
      store.StoreContent(BytesContent(memory_), folder, name, line);
    }
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  static constexpr std::size_t kLargestInMemory = std::size_t{16} << 20;

  // After a failure the buffer is still emptied each time, so callers may go on writing without
  // checks and without memory growing; Store reports it at the end. In memory the limit is tested
  // before appending, so memory_ does not pass 16 MiB.
  void Flush() {
    if (failed_ || buffer_.empty()) {
      buffer_.clear();
      return;
    }
    if (scratch_) {
      failed_ = !scratch_->Write(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size());
    } else if (memory_.size() + buffer_.size() > kLargestInMemory) {
      failed_ = true;
    } else {
      memory_ += buffer_;
    }
    buffer_.clear();
  }

  std::unique_ptr<ScratchFile> scratch_;
  std::string buffer_, memory_;
  bool failed_ = false;
};

std::string Hex(std::uint32_t rgb) {
  // Six digits and the terminating zero; the mask below keeps the number from needing more.
  char text[8];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

// Starts with a space so that attributes can be chained straight after an element's name. The
// value is escaped here and must come in raw, or it would be escaped twice; the name is written as
// given.
std::string Attribute(std::string_view name, std::string_view value) {
  std::string a = " ";
  a.append(name).append("=\"").append(XmlEscaped(value)).append("\"");
  return a;
}

std::string Attribute(std::string_view name, std::int64_t value) {
  return Attribute(name, std::to_string(value));
}

// One custom property; a string of several lines as the element's text, as Tiled writes it.
std::string Property(std::string_view name, std::string_view type, std::string_view value) {
  std::string p = "   <property" + Attribute("name", name);
  if (!type.empty()) p += Attribute("type", type);
  // Only strings take this form, as their type is empty. Each line is escaped by itself, because
  // XmlEscaped would turn the line break into &#10;: "a<b" and "c" on two lines become "a&lt;b", a
  // real break, then "c".
  if (type.empty() && value.find('\n') != std::string_view::npos) {
    // Line breaks stay as they are inside the element's text.
    std::string text;
    std::size_t from = 0;
    for (std::size_t at; (at = value.find('\n', from)) != std::string_view::npos; from = at + 1) {
      text += XmlEscaped(value.substr(from, at - from)) + "\n";
    }
    text += XmlEscaped(value.substr(from));
    return p + ">" + text + "</property>\n";
  }
  return p + Attribute("value", value) + "/>\n";
}

std::string Property(std::string_view name, std::int64_t value) {
  return Property(name, "int", std::to_string(value));
}

// With this overload beside the std::int64_t one, a plain 32-bit number converts equally well to
// either and does not compile; that is why callers wrap such numbers in std::int64_t{}.
std::string Property(std::string_view name, bool value) {
  return Property(name, "bool", value ? "true" : "false");
}

}  // namespace

// Makes text fit for an attribute as well as for an element. Tabs and line breaks become character
// references, since an XML parser turns raw ones in an attribute into spaces. Bytes from 0x80 up
// pass through unchanged apart from the two characters below, so the text should already be UTF-8.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      case '\n': out += "&#10;"; continue;
      case '\r': out += "&#13;"; continue;
      case '\t': out += "&#9;"; continue;
      default: break;
    }
    // XML 1.0 forbids the other control characters even as references, so each is replaced by
    // U+FFFD, written here as its three UTF-8 bytes.
    if (c < 0x20) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    // U+FFFE and U+FFFF are no characters of XML either.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      out += "\xEF\xBF\xBD";
      // Passes over the two bytes after this one; the loop's own step passes over the first.
      // Without it the tail of the character would be copied after its replacement.
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// The index is always part of the stem, so two backgrounds cannot share one even when a long
// fragment is left off. Need knows images by file name, so the same index has to give the same
// stem throughout the run.
std::string TiledMaps::BackgroundStem(std::int32_t index) const {
  std::string stem = "background_" + std::to_string(index);
  const KeptBackground* background = kept_.Background(index);
  if (background && background->fragment.size() <= kLongestNameInFile) {
    stem += "--" + background->fragment;
  }
  return stem;
}

// The key tells what a tileset holds: 0 the sprites, 1 + index the cut-out pieces of a background,
// kGrid + index a background used whole as a grid. Background 4 thus has the keys 5 and kGrid + 4.
// An empty stem marks an entry just created by the lookup, which is named here.
TiledMaps::Tileset& TiledMaps::TilesetOf(std::int64_t set) {
  Tileset& tileset = tilesets_[set];
  if (tileset.stem.empty()) {
    if (set == 0) {
      tileset.stem = "sprity";
      tileset.name = "sprity";
    } else {
      const auto index = static_cast<std::int32_t>(set >= kGrid ? set - kGrid : set - 1);
      tileset.stem = BackgroundStem(index) + (set >= kGrid ? "--siatka" : "");
      const KeptBackground* background = kept_.Background(index);
      tileset.name = background ? background->fragment : tileset.stem;
    }
  }
  return tileset;
}

// Gives the tile's id in the background's grid when the rectangle is exactly one of its cells, and
// nothing otherwise, in which case Tile falls back to a cut-out piece. With 32x32 cells, no margin
// or spacing, and an image of 128x96, the rectangle at (64, 32) is column 2, row 1 of 4 columns,
// so id 1 * 4 + 2 = 6.
std::optional<std::int32_t> TiledMaps::GridTile(const KeptBackground& background, std::int32_t x,
                                                std::int32_t y, std::int32_t w, std::int32_t h) {
  if (!background.tiling || !background.image) return std::nullopt;
  const Tiling& t = *background.tiling;
  const KeptImage& image = *background.image;
  // Tiled's grid has one margin and one spacing for both directions.
  if (!t.use_as_tile_set || t.tile_width <= 0 || t.tile_height <= 0 ||
      t.horizontal_offset != t.vertical_offset || t.horizontal_separation != t.vertical_separation ||
      t.horizontal_offset < 0 || t.horizontal_separation < 0 || w != t.tile_width ||
      h != t.tile_height) {
    return std::nullopt;
  }
  const std::int64_t margin = t.horizontal_offset, spacing = t.horizontal_separation;
  const std::int64_t step_x = std::int64_t{t.tile_width} + spacing;
  const std::int64_t step_y = std::int64_t{t.tile_height} + spacing;
  // Being left of or above the margin needs its own test, because a negative multiple of the step
  // also leaves a remainder of 0.
  if (x < margin || y < margin || (x - margin) % step_x != 0 || (y - margin) % step_y != 0) {
    return std::nullopt;
  }
  // As Tiled counts them.
  const std::int64_t columns = (image.width - margin + spacing) / step_x;
  // A cell cut off by the edge is not counted. In an image 100 wide with 32-wide cells, margin 2
  // and spacing 2, (100 - 2 + 2) / 34 gives 2 columns; a third would start at 70 and end past the
  // edge.
  const std::int64_t rows = (image.height - margin + spacing) / step_y;
  const std::int64_t column = (x - margin) / step_x, row = (y - margin) / step_y;
  // A rectangle in an uncounted cell has no id in Tiled. The limit on cells also keeps the id and
  // the later sums of gids small enough for their types.
  if (column >= columns || row >= rows || columns * rows > std::int64_t{1} << 24) return std::nullopt;
  Tileset& tileset = TilesetOf(kGrid + background.index);
  if (!tileset.grid) {
    // The image is secured before the grid is recorded, so a grid tileset does not name a file
    // that was refused. After a refusal the caller may still get through with the smaller cut-out
    // piece.
    if (!Need({BackgroundStem(background.index) + ".png", image, 0, 0, image.width, image.height,
               false, 0})) {
      return std::nullopt;
    }
    tileset.grid = t;
    tileset.grid_file = BackgroundStem(background.index) + ".png";
    tileset.grid_image = image;
    tileset.columns = static_cast<std::int32_t>(columns);
    tileset.rows = static_cast<std::int32_t>(rows);
  }
  return static_cast<std::int32_t>(row * columns + column);
}

// Gives a tile's id in its tileset, adding it on first use. The key says which tiles are the same:
// a sprite's index, or a background piece's position and size. The id is the tile's place in
// tiles, and Finish numbers them by that same order.
std::optional<std::int32_t> TiledMaps::TileId(
    std::int64_t set,
    const std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>& key,
    const TileImage& tile) {
  Tileset& tileset = TilesetOf(set);
  const auto found = tileset.ids.find(key);
  if (found != tileset.ids.end()) return found->second;
  // Counted over all rooms and over every tileset made of single images. Tiles found above are
  // still served once the limit is reached; only new ones are turned away.
  if (tiles_ == kMostTiles) {
    LeftOut(texts::kMapTooManyTiles);
    return std::nullopt;
  }
  // Asked before anything is recorded, so a refused image uses up no id and leaves no gap in the
  // numbering.
  if (!Need({tile.file, tile.image, tile.sx, tile.sy, tile.w, tile.h, false, 0})) return std::nullopt;
  ++tiles_;
  const auto id = static_cast<std::int32_t>(tileset.tiles.size());
  tileset.ids.emplace(key, id);
  tileset.tiles.push_back(tile);
  return id;
}

// Queues an image for StoreImages, or returns false after noting why it is left out. The file name
// alone decides whether an image is already there, so differing pixels need differing names; that
// is why names carry the rectangle, the stretched size or the colour. Asking again for the same
// file costs nothing from the budget.
bool TiledMaps::Need(Pending pending) {
  if (images_.count(pending.file) != 0) return true;
  // Written a row at a time, an image costs memory by its width: one far wider than the
  // room shows (a background of millions of pixels tiled in a narrow room) is left out.
  if (pending.w > RoomPicture::kLargestSide || pending.h > RoomPicture::kLargestSide) {
    LeftOut(texts::kMapImageTooLarge);
    return false;
  }
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(pending.w) * static_cast<std::uint64_t>(pending.h);
  // Compared before subtracting, as the unsigned budget would otherwise wrap to a huge number.
  // Begin does not reset it, so early rooms leave less for later ones.
  if (pixels > pixels_left_) {
    LeftOut(texts::kPictureOverBudget);
    return false;
  }
  pixels_left_ -= pixels;
  images_.insert(pending.file);
  pending_.push_back(std::move(pending));
  return true;
}

// A reason is named once per room, however many tiles or instances ran into it.
void TiledMaps::LeftOut(const std::string& what) {
  if (std::find(left_out_.begin(), left_out_.end(), what) != left_out_.end()) return;
  if (left_out_.size() == kMostLeftOutNamed) return;
  left_out_.push_back(what);
}

void TiledMaps::Begin(const sections::RoomEntry& room, std::string caption, std::string code,
                      std::string code_file) {
  // Only what belongs to one room is reset. The tilesets, the names of queued images, the tile
  // count and the pixel budget go on from room to room.
  width_ = room.width;
  height_ = room.height;
  colour_.reset();
  layers_.clear();
  placed_ = {};
  object_names_.clear();
  views_ = room.views;
  too_many_ = false;
  // The room's own code counts first against kMostCodeBytes, the limit its instances' codes then
  // share.
  code_bytes_ = code.size();
  left_out_.clear();

  // Made into text now because StoreMap, which writes it, is not given the room.
  properties_ = "  <properties>\n";
  properties_ += Property("caption", "", caption);
  properties_ += Property("speed", std::int64_t{room.speed});
  properties_ += Property("persistent", room.persistent);
  properties_ += Property("snap_x", std::int64_t{room.snap_x});
  properties_ += Property("snap_y", std::int64_t{room.snap_y});
  if (room.isometric) properties_ += Property("isometric", *room.isometric);
  properties_ += Property("views_enabled", room.views_enabled);
  properties_ += Property("draw_colour", room.draw_colour);
  properties_ += Property("colour", std::int64_t{room.colour});
  if (!code.empty()) properties_ += Property("creation_code", "", code);
  if (!code_file.empty()) properties_ += Property("creation_code_file", "file", code_file);
  properties_ += "  </properties>\n";

  if (room.draw_colour) {
    // 0x00BBGGRR; a system colour (top byte set) is drawn from its low three bytes.
    const auto c = static_cast<std::uint32_t>(room.colour);
    // Swaps red and blue: 0x00FF8040 has blue FF, green 80 and red 40, and becomes 0x4080FF, for
    // the file kolor_4080ff.png.
    colour_ = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    const std::string file = "kolor_" + Hex(*colour_) + ".png";
    if (Need({file, std::nullopt, 0, 0, 1, 1, false, *colour_})) {
      // One pixel repeated both ways fills the room. It has to be the first layer, so that it lies
      // beneath the backgrounds.
      layers_.push_back({"kolor roomu", file, 1, 1, 0, 0, true, true, true, false});
    }
  }
  std::int32_t number = 0;
  for (const sections::RoomBackground& b : room.backgrounds) {
    // Counted before any skip, so the number in a layer's name is the background's slot in the
    // room: with slot 0 unused, the next one is still called 1.
    const std::int32_t at = number++;
    if (b.background < 0) continue;
    const KeptBackground* kept = kept_.Background(b.background);
    if (!kept || !kept->image) {
      // A missing background is worth a line only if the room would have shown it.
      if (b.visible) LeftOut(texts::kLeftOutBackground + std::to_string(b.background));
      continue;
    }
    const KeptImage& image = *kept->image;
    const std::string stem = BackgroundStem(b.background);
    ImageLayer layer;
    layer.name = (b.foreground ? "pierwszy plan " : "tło ") + std::to_string(at) + ": " +
                 kept->fragment;
    layer.x = b.x;
    layer.y = b.y;
    layer.repeat_x = b.tile_h;
    layer.repeat_y = b.tile_v;
    layer.visible = b.visible;
    layer.foreground = b.foreground;
    if (b.stretch.value_or(false)) {
      // Stretching makes an image as large as the room, so it is done only where the picture
      // itself would be drawn at full scale. Sides of zero or less are turned away too, as there
      // would be no pixels to scale from.
      const std::optional<RoomPicture::Size> size = RoomPicture::SizeFor(width_, height_);
      if (!size || size->scale != 1 || image.width <= 0 || image.height <= 0) {
        LeftOut(texts::kMapStretchedTooLarge + ItemStore::Shown(kept->fragment));
        continue;
      }
      // The room's size is part of the name, since rooms of other sizes need other images of the
      // same background, such as background_3--sky--640x480.png.
      layer.file = stem + "--" + std::to_string(width_) + "x" + std::to_string(height_) + ".png";
      layer.width = width_;
      layer.height = height_;
      if (!Need({layer.file, image, 0, 0, width_, height_, true, 0})) continue;
    } else {
      layer.file = stem + ".png";
      layer.width = image.width;
      layer.height = image.height;
      if (!Need({layer.file, image, 0, 0, image.width, image.height, false, 0})) continue;
    }
    layers_.push_back(std::move(layer));
  }
}

void TiledMaps::Instance(const sections::RoomInstance& instance, const std::string& object_name,
                         std::string code, std::string code_file) {
  // Instances and tiles share this limit. Going past it costs the room its whole map, as Store
  // then writes a line instead of a map with part of its contents.
  if (placed_.size() == RoomPicture::kMostDrawn) {
    too_many_ = true;
    return;
  }
  Placed p;
  p.instance = true;
  p.id = instance.id;
  p.object = instance.object;
  // One copy of each object's name for the room, however many instances it has.
  object_names_.try_emplace(instance.object, object_name);
  // Code that would pass the limit is left out of the map, though code_file below is still named.
  // A shorter code coming later may fit again.
  if (code_bytes_ + code.size() <= kMostCodeBytes) {
    code_bytes_ += code.size();
    p.code = std::move(code);
  }
  p.code_file = std::move(code_file);
  p.x = instance.x;
  p.y = instance.y;
  // An object with no look, no sprite, no first image or not visible keeps the instance's own
  // position and goes out as a point in a hidden layer.
  const RoomPicture::Look* look = looks_.LookOf(instance.object);
  if (look) p.depth = look->depth;
  const KeptSprite* sprite = look && look->sprite >= 0 ? kept_.Sprite(look->sprite) : nullptr;
  if (sprite && sprite->first && look->visible) {
    const KeptImage& image = *sprite->first;
    std::string file = "sprite_" + std::to_string(sprite->index);
    if (sprite->fragment.size() <= kLongestNameInFile) file += "--" + sprite->fragment;
    const auto id = TileId(0, {sprite->index, 0, 0, 0, 0},
                           {file + ".png", image, 0, 0, image.width, image.height});
    if (id) {  // otherwise a point, and the map says why
      p.set = 0;
      p.tile = *id;
      // An instance stands where its sprite's origin is, while the map wants the top left corner:
      // at (100, 80) with origin (16, 16) the image goes to (84, 64). The subtraction is done in
      // 64 bits so that it cannot overflow.
      p.x = static_cast<std::int32_t>(std::int64_t{instance.x} - sprite->origin_x);
      p.y = static_cast<std::int32_t>(std::int64_t{instance.y} - sprite->origin_y);
      p.w = image.width;
      p.h = image.height;
    }
  }
  placed_.push_back(std::move(p));
}

void TiledMaps::Tile(const sections::RoomTile& tile) {
  if (placed_.size() == RoomPicture::kMostDrawn) {
    too_many_ = true;
    return;
  }
  const KeptBackground* background = kept_.Background(tile.background);
  if (!background || !background->image) {
    LeftOut(texts::kLeftOutBackground + std::to_string(tile.background));
    return;
  }
  const KeptImage& image = *background->image;
  // The part of the rectangle inside the image, as the picture draws it.
  const std::optional<TilePart> part = TilePartInImage(tile, image);
  // With no part of it inside the image the tile is dropped without a line, since there is nothing
  // to draw.
  if (!part) return;
  const std::int32_t sx = part->image_x, sy = part->image_y, w = part->w, h = part->h;
  // The grid comes first, as it needs one image for all its tiles. Otherwise set moves to the
  // background's tileset of pieces, where each differing rectangle becomes a file of its own, such
  // as background_4--bricks--10_0_16x16.png. set and id must change together, or the gid would
  // point into the wrong tileset.
  std::int64_t set = kGrid + tile.background;
  std::optional<std::int32_t> id = GridTile(*background, sx, sy, w, h);
  if (!id) {
    set = 1 + std::int64_t{tile.background};
    const std::string file = BackgroundStem(tile.background) + "--" + std::to_string(sx) + "_" +
                             std::to_string(sy) + "_" + std::to_string(w) + "x" +
                             std::to_string(h) + ".png";
    id = TileId(set, {sx, sy, w, h, 0}, {file, image, sx, sy, w, h});
  }
  if (!id) return;  // the map says why
  Placed p;
  p.depth = tile.depth;
  p.set = set;
  p.tile = *id;
  // The position and size are those of the clipped part, so that the image is not scaled by Tiled
  // to the rectangle's full size.
  p.x = part->room_x;
  p.y = part->room_y;
  p.w = w;
  p.h = h;
  p.id = tile.id;
  placed_.push_back(std::move(p));
}

void TiledMaps::StoreImages(ItemStore& store, WalkObserver* observer) {
  for (const Pending& p : pending_) {
    if (observer) observer->SectionFileExpected(FileKind::RoomTilesetImage, p.file);
    ImageRows rows(kept_, p.image, p.sx, p.sy, p.w, p.stretched, p.h, p.colour);
    PngImage png;
    png.width = static_cast<std::uint32_t>(p.w);
    png.height = static_cast<std::uint32_t>(p.h);
    // Must agree with ImageRows::Row, which writes four bytes a pixel with an image and three with
    // a colour.
    png.alpha = p.image.has_value();
    StorePngThroughScratch(store, output_, PngContent(png, rows), Subfolder::RoomTilesets,
                           {p.file}, std::string(texts::kLineMapImage) + kTilesetsPath + p.file);
  }
  // Only the queue is emptied; images_ keeps the names, so a later room does not write the same
  // file again.
  pending_.clear();
}

void TiledMaps::Store(ItemStore& store, WalkObserver* observer, const std::string& name,
                      const std::string& fragment) {
  // Done even when the room gets no map: the shared tilesets may already name these images, and
  // Need would not queue them a second time for another room.
  StoreImages(store, observer);
  if (too_many_ || width_ <= 0 || height_ <= 0) {
    store.Line(std::string(texts::kLineNoMapBefore) +
               (too_many_ ? texts::kPictureTooManyItems : texts::kPictureNoSize) +
               texts::kLineNoMapAfter);
  } else {
    if (observer) observer->SectionFileExpected(FileKind::RoomMap, name);
    StoreMap(store, fragment);
  }
  if (!left_out_.empty()) {
    std::string line = texts::kLineMapLeftOutBefore;
    for (std::size_t i = 0; i < left_out_.size(); ++i) {
      if (i > 0) line += ", ";
      line += left_out_[i];
    }
    store.Line(line + texts::kLineLeftOutAfter);
  }
  placed_ = {};
  layers_.clear();
  views_.clear();
}

void TiledMaps::StoreMap(ItemStore& store, const std::string& fragment) {
  // Higher depth first; equal depths in the order they came (the instances come first).
  std::stable_sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
    return a.depth > b.depth;
  });
  // The tilesets this map uses, each from the gid after the one before it.
  std::map<std::int64_t, std::int64_t> first_gid;
  for (const Placed& p : placed_) {
    if (p.set >= 0) first_gid[p.set] = 0;
  }
  // Tiled keeps gid 0 for no tile, so numbering starts at 1. With 5 sprites and a 4x3 grid after
  // them, the first gids are 1 and 6, and tile 6 of the grid becomes gid 12. Later rooms may add
  // tiles to a tileset, but this map uses only ids handed out so far, which the count taken here
  // covers.
  std::int64_t next_gid = 1;
  for (auto& [set, gid] : first_gid) {
    gid = next_gid;
    const Tileset& tileset = tilesets_[set];
    next_gid += tileset.grid ? std::int64_t{tileset.columns} * tileset.rows
                             : static_cast<std::int64_t>(tileset.tiles.size());
  }

  XmlFile xml(output_, Subfolder::Rooms);
  std::int64_t layer_id = 1, object_id = 1;
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" "
                     "tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\"";
  // The map's cells are one pixel each, so its width and height are the room's in pixels, and
  // objects use room coordinates as they are.
  head += Attribute("width", width_) + Attribute("height", height_) +
          " tilewidth=\"1\" tileheight=\"1\" infinite=\"0\"";
  if (colour_) head += Attribute("backgroundcolor", "#" + Hex(*colour_));
  xml << head << ">\n" << properties_;
  for (const auto& [set, gid] : first_gid) {
    xml << " <tileset" << Attribute("firstgid", gid)
        << Attribute("source", kTilesetsPath + tilesets_[set].stem + ".tsx") << "/>\n";
  }
  const auto image_layer = [&](const ImageLayer& l) {
    // Layers and object groups draw on one counter, and objects on another, so that ids stay
    // unique within the map.
    xml << " <imagelayer" << Attribute("id", layer_id++) << Attribute("name", l.name);
    if (l.x != 0) xml << Attribute("offsetx", l.x);
    if (l.y != 0) xml << Attribute("offsety", l.y);
    if (!l.visible) xml << " visible=\"0\"";
    if (l.repeat_x) xml << " repeatx=\"1\"";
    if (l.repeat_y) xml << " repeaty=\"1\"";
    xml << ">\n  <image" << Attribute("source", kTilesetsPath + l.file)
        << Attribute("width", l.width) << Attribute("height", l.height) << "/>\n </imagelayer>\n";
  };
  const auto object = [&](const Placed& p) {
    // The lookup cannot miss, because Instance records the object's name before it places the
    // instance.
    const std::string& object_name = p.instance ? object_names_.at(p.object) : std::string();
    xml << "  <object" << Attribute("id", object_id++);
    if (p.instance) xml << Attribute("name", object_name);
    if (p.set >= 0) xml << Attribute("gid", first_gid[p.set] + p.tile);
    xml << Attribute("x", p.x) << Attribute("y", p.y);
    if (p.set >= 0) xml << Attribute("width", p.w) << Attribute("height", p.h);
    xml << ">\n   <properties>\n";
    if (p.instance) {
      xml << Property("object", "", object_name) << Property("object_index", std::int64_t{p.object})
          << Property("id", std::int64_t{p.id});
      if (!p.code.empty()) xml << Property("creation_code", "", p.code);
      if (!p.code_file.empty()) xml << Property("creation_code_file", "file", p.code_file);
    } else {
      xml << Property("id", std::int64_t{p.id});
    }
    xml << "   </properties>\n";
    if (p.set < 0) xml << "   <point/>\n";
    xml << "  </object>\n";
  };
  // With draworder "index" Tiled draws objects in the order listed. Its default would sort them by
  // y and lose the order built here.
  const auto open_group = [&](const std::string& name, bool visible) {
    xml << " <objectgroup" << Attribute("id", layer_id++) << Attribute("name", name);
    if (!visible) xml << " visible=\"0\"";
    xml << " draworder=\"index\">\n";
  };

  // Tiled draws later layers over earlier ones, so the order written is backgrounds, then objects
  // from the highest depth down, then foregrounds.
  for (const ImageLayer& l : layers_) {
    if (!l.foreground) image_layer(l);
  }
  for (std::size_t i = 0; i < placed_.size();) {
    const std::int32_t depth = placed_[i].depth;
    std::size_t end = i;
    while (end < placed_.size() && placed_[end].depth == depth) ++end;
    // Each run of equal depth gives up to two groups, the instances and then the tiles above them.
    // Depths 10, 10, 0 are taken as places 0 to 1 and then place 2.
    for (const bool instances : {true, false}) {
      bool open = false;
      for (std::size_t k = i; k < end; ++k) {
        const Placed& p = placed_[k];
        if (p.instance != instances || p.set < 0) continue;
        // A group is opened at its first object, so a depth with only tiles, or only instances
        // without an image, leaves no empty group.
        if (!open) {
          open_group((instances ? "instancje, głębokość " : "kafelki, głębokość ") +
                         std::to_string(depth), true);
          open = true;
        }
        object(p);
      }
      if (open) xml << " </objectgroup>\n";
    }
    i = end;
  }
  for (const ImageLayer& l : layers_) {
    if (l.foreground) image_layer(l);
  }
  // Instances that draw nothing, so that none is lost.
  bool open = false;
  for (const Placed& p : placed_) {
    // Tile places nothing without a tileset, so what is left for this group is instances alone.
    if (p.set >= 0) continue;
    if (!open) open_group("instancje bez obrazu", false);
    open = true;
    object(p);
  }
  if (open) xml << " </objectgroup>\n";
  if (!views_.empty()) {
    // Views are plain rectangles without a gid, in a hidden group, so they do not cover the room
    // when the map is opened.
    open_group("widoki", false);
    std::int32_t number = 0;
    for (const sections::RoomView& v : views_) {
      xml << "  <object" << Attribute("id", object_id++)
          << Attribute("name", "widok " + std::to_string(number++)) << Attribute("x", v.x)
          << Attribute("y", v.y) << Attribute("width", v.w) << Attribute("height", v.h)
          << ">\n   <properties>\n"
          << Property("visible", v.visible) << Property("port_x", std::int64_t{v.port_x})
          << Property("port_y", std::int64_t{v.port_y});
      if (v.port_w) xml << Property("port_w", std::int64_t{*v.port_w});
      if (v.port_h) xml << Property("port_h", std::int64_t{*v.port_h});
      xml << Property("hborder", std::int64_t{v.hborder}) << Property("vborder", std::int64_t{v.vborder})
          << Property("hspeed", std::int64_t{v.hspeed}) << Property("vspeed", std::int64_t{v.vspeed})
          << Property("follow", std::int64_t{v.follow}) << "   </properties>\n  </object>\n";
    }
    xml << " </objectgroup>\n";
  }
  xml << "</map>\n";
  xml.Store(store, Subfolder::Rooms, {fragment, ".tmx"}, texts::kLineRoomMap);
}

void TiledMaps::Finish(ItemStore& store, WalkObserver* observer) {
  StoreImages(store, observer);
  bool heading = false;
  for (const auto& [set, tileset] : tilesets_) {
    // TilesetOf creates an entry before its image is accepted, so one whose images were all
    // refused has neither tiles nor a grid. No map refers to it, and it gets no file.
    if (tileset.tiles.empty() && !tileset.grid) continue;
    if (!heading) store.Heading(texts::kHeadingRoomTilesets);
    heading = true;
    XmlFile xml(output_, Subfolder::RoomTilesets);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.8\" "
           "tiledversion=\"1.8.2\""
        << Attribute("name", tileset.name);
    if (tileset.grid) {
      const Tiling& t = *tileset.grid;
      xml << Attribute("tilewidth", t.tile_width) << Attribute("tileheight", t.tile_height);
      if (t.horizontal_separation != 0) xml << Attribute("spacing", t.horizontal_separation);
      if (t.horizontal_offset != 0) xml << Attribute("margin", t.horizontal_offset);
      // The same columns and rows that GridTile numbered by, so an id in a map means the same cell
      // here. The "topleft" alignment matches the corner that Instance and Tile computed; on an
      // orthogonal map Tiled would otherwise take x and y as the bottom left.
      xml << Attribute("tilecount", std::int64_t{tileset.columns} * tileset.rows)
          << Attribute("columns", tileset.columns) << " objectalignment=\"topleft\">\n <image"
          << Attribute("source", tileset.grid_file) << Attribute("width", tileset.grid_image.width)
          << Attribute("height", tileset.grid_image.height) << "/>\n</tileset>\n";
    } else {
      // In a tileset of separate images, marked by columns="0", these are the largest sides among
      // its tiles, not a common size.
      std::int32_t widest = 1, tallest = 1;
      for (const TileImage& t : tileset.tiles) {
        widest = std::max(widest, t.w);
        tallest = std::max(tallest, t.h);
      }
      xml << Attribute("tilewidth", widest)
          << Attribute("tileheight", tallest)
          << Attribute("tilecount", static_cast<std::int64_t>(tileset.tiles.size()))
          << " columns=\"0\" objectalignment=\"topleft\">\n"
             " <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n";
      std::int64_t id = 0;
      // Ids are counted out in the order of tiles, the same places TileId gave to the maps;
      // leaving one out would shift every id after it.
      for (const TileImage& t : tileset.tiles) {
        xml << " <tile" << Attribute("id", id++) << ">\n  <image" << Attribute("width", t.w)
            << Attribute("height", t.h) << Attribute("source", t.file) << "/>\n </tile>\n";
      }
      xml << "</tileset>\n";
    }
    if (observer) observer->SectionFileExpected(FileKind::RoomTileset, tileset.stem);
    xml.Store(store, Subfolder::RoomTilesets, {tileset.stem, ".tsx"},
              " " + std::string(kTilesetsPath) + ItemStore::Shown(tileset.stem) + ".tsx");
  }
}

}  // namespace korvane
