#include "everything/room_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>

#include "everything/text_content.h"
#include "images/png_writer.h"
#include "common/texts.h"
#include "common/unique_fd.h"

namespace korvane {
namespace {

constexpr std::size_t kMostLeftOutNamed = 10;

std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t m = a % b;
  return m < 0 ? m + b : m;
}

// `src` (B, G, R, A) drawn over `dst` (R, G, B, A), straight alpha.
void Over(std::uint8_t* dst, const std::uint8_t* src) {
  const unsigned a = src[3];
  if (a == 0) return;
  if (a == 255) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = 255;
    return;
  }
  const unsigned da = dst[3] * (255 - a);  // the share of what is under, times 255
  const unsigned oa = a * 255 + da;        // the result's alpha, times 255
  for (int c = 0; c < 3; ++c) {
    const unsigned s = src[2 - c];
    dst[c] = static_cast<std::uint8_t>((s * a * 255 + dst[c] * da + oa / 2) / oa);
  }
  dst[3] = static_cast<std::uint8_t>((oa + 127) / 255);
}

// The picture's rows, drawn a band at a time as the encoder asks for them. Pixel (X, Y) of
// the picture shows the room's pixel (xs_[X], ys_[Y]) (RoomPicture::SizeFor); at scale 1
// that is (X, Y).
class Painter final : public PngRows {
 public:
  Painter(const KeptImages& kept, const RoomPicture::Size& size, std::int32_t room_width,
          std::int32_t room_height, bool draw_colour, std::int32_t colour,
          const std::vector<RoomPicture::Layer>& layers,
          const std::vector<RoomPicture::Drawn>& drawn)
      : kept_(kept), width_(size.width), height_(size.height), room_width_(room_width),
        room_height_(room_height), opaque_(draw_colour), layers_(layers), drawn_(drawn) {
    const auto sampled = [&](std::int32_t count, std::int32_t room) {
      std::vector<std::int32_t> at(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) {
        at[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::min<std::int64_t>(
            std::int64_t{i} * size.scale + size.scale / 2, std::int64_t{room} - 1));
      }
      return at;
    };
    xs_ = sampled(width_, room_width);
    ys_ = sampled(height_, room_height);
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    band_rows_ = static_cast<std::int32_t>(
        std::clamp<std::size_t>(RoomPicture::kBandBytes / row, 1, static_cast<std::size_t>(height_)));
    // Neighbouring columns of the picture stand `scale` columns of the room apart: a run
    // read for them may be twice as sparse and a little more.
    dense_ = 2 * std::int64_t{size.scale} + 2;
    if (draw_colour) {
      fill_[0] = static_cast<std::uint8_t>(colour & 0xFF);
      fill_[1] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
      fill_[2] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
      fill_[3] = 255;
    }
  }

  void Row(std::uint32_t y, std::uint8_t* row) override {
    const auto yy = static_cast<std::int32_t>(y);
    if (yy < top_ || yy >= top_ + band_rows_ || !drawn_once_) Paint(yy);
    const std::uint8_t* in = &band_[static_cast<std::size_t>(yy - top_) * width_ * 4];
    if (!opaque_) {
      std::copy(in, in + static_cast<std::size_t>(width_) * 4, row);
      return;
    }
    for (std::int32_t x = 0; x < width_; ++x, in += 4, row += 3) {
      row[0] = in[0];
      row[1] = in[1];
      row[2] = in[2];
    }
  }

 private:
  std::uint8_t* At(std::int32_t x, std::int32_t y) {
    return &band_[(static_cast<std::size_t>(y - top_) * width_ + static_cast<std::size_t>(x)) * 4];
  }

  void Paint(std::int32_t top) {
    // Made at the first row asked for: a picture refused by its cost obtains no band.
    if (!drawn_once_) band_.resize(static_cast<std::size_t>(width_) * 4 * band_rows_);
    drawn_once_ = true;
    top_ = top;
    bottom_ = std::min(height_, top + band_rows_);
    for (std::size_t i = 0; i < band_.size(); i += 4) std::copy(fill_, fill_ + 4, &band_[i]);
    for (const auto& layer : layers_) {
      if (!layer.foreground) PaintLayer(layer);
    }
    for (const auto& d : drawn_) PaintDrawn(d);
    for (const auto& layer : layers_) {
      if (layer.foreground) PaintLayer(layer);
    }
  }

  // The picture's columns [first, second) (or rows) whose room column (row) lies in
  // [from, from + length) of the room, or all of them when the image repeats.
  static std::pair<std::int32_t, std::int32_t> Covered(const std::vector<std::int32_t>& at,
                                                       std::int64_t from, std::int64_t length,
                                                       bool repeated) {
    if (repeated) return {0, static_cast<std::int32_t>(at.size())};
    return {FirstAt(at, from), FirstAt(at, from + length)};
  }

  // A layer's image size in the room: its own, or the room's when stretched.
  std::int64_t LayerWidth(const RoomPicture::Layer& l) const {
    return l.stretch ? room_width_ : l.image.width;
  }
  std::int64_t LayerHeight(const RoomPicture::Layer& l) const {
    return l.stretch ? room_height_ : l.image.height;
  }
  static bool Empty(const RoomPicture::Layer& l, std::int64_t tw, std::int64_t th) {
    return l.image.width <= 0 || l.image.height <= 0 || tw <= 0 || th <= 0;
  }

  // The image's column that picture column `x` shows of layer `l` (`tw` its width in the
  // room), which covers it.
  std::int64_t LayerColumn(const RoomPicture::Layer& l, std::int64_t tw, std::int32_t x) const {
    std::int64_t rx = std::int64_t{xs_[static_cast<std::size_t>(x)]} - l.x;
    if (l.tile_h) rx = FloorMod(rx, tw);
    return l.stretch ? rx * l.image.width / tw : rx;
  }

  void PaintLayer(const RoomPicture::Layer& l) {
    const std::int64_t w = l.image.width;
    const std::int64_t tw = LayerWidth(l), th = LayerHeight(l);
    if (Empty(l, tw, th)) return;
    const auto [x0, x1] = Covered(xs_, l.x, tw, l.tile_h);
    if (x0 >= x1) return;
    const auto column = [&](std::int32_t x) { return LayerColumn(l, tw, x); };
    // An image no wider than the picture and a little more is read a whole row at a time;
    // a wider one only where the picture shows it (PaintRow).
    const bool whole_rows = w <= std::int64_t{width_} + kReadSlack;
    for (std::int32_t y = top_; y < bottom_; ++y) {
      std::int64_t ry = std::int64_t{ys_[static_cast<std::size_t>(y)]} - l.y;
      if (l.tile_v) {
        ry = FloorMod(ry, th);
      } else if (ry < 0 || ry >= th) {
        continue;
      }
      const auto sy = static_cast<std::int32_t>(l.stretch ? ry * l.image.height / th : ry);
      if (!whole_rows) {
        PaintRow(l.image, sy, y, x0, x1, column);
        continue;
      }
      if (!kept_.ReadPixels(l.image, 0, sy, l.image.width, Source(static_cast<std::size_t>(w)))) {
        continue;
      }
      for (std::int32_t x = x0; x < x1; ++x) {
        Over(At(x, y), &source_[static_cast<std::size_t>(column(x)) * 4]);
      }
    }
  }

  // The first of `at` (ascending) at or after `room`.
  static std::int32_t FirstAt(const std::vector<std::int32_t>& at, std::int64_t room) {
    return static_cast<std::int32_t>(
        std::lower_bound(at.begin(), at.end(), room,
                         [](std::int32_t a, std::int64_t r) { return a < r; }) -
        at.begin());
  }

  // The picture's columns [x0, x1) and rows [y0, y1) whose room pixel a tile or instance
  // covers, the rows those of the whole picture.
  struct Box {
    std::int32_t x0, x1, y0, y1;
  };
  Box Cover(const RoomPicture::Drawn& d) const {
    return {FirstAt(xs_, d.x), FirstAt(xs_, std::int64_t{d.x} + d.w), FirstAt(ys_, d.y),
            FirstAt(ys_, std::int64_t{d.y} + d.h)};
  }

  void PaintDrawn(const RoomPicture::Drawn& d) {
    const Box box = Cover(d);
    const std::int32_t y0 = std::max(top_, box.y0);
    const std::int32_t y1 = std::min(bottom_, box.y1);
    if (box.x0 >= box.x1 || y0 >= y1) return;
    const auto column = [&](std::int32_t x) {
      return std::int64_t{d.sx} + (std::int64_t{xs_[static_cast<std::size_t>(x)]} - d.x);
    };
    for (std::int32_t y = y0; y < y1; ++y) {
      const auto sy =
          static_cast<std::int32_t>(d.sy + (std::int64_t{ys_[static_cast<std::size_t>(y)]} - d.y));
      PaintRow(d.image, sy, y, box.x0, box.x1, column);
    }
  }

  // Draws columns [x0, x1) of band row `y` from row `sy` of `image`, column x showing the
  // image's column `column(x)`. The image is read in runs of columns whose image columns
  // ascend and lie close together (at most dense_ apart on average, kReadSlack more, and
  // kLongestRead in all), so that what is read follows what is drawn: a row of an image
  // millions of pixels wide costs the columns the picture shows of it, not its width.
  template <typename Column>
  void PaintRow(const KeptImage& image, std::int32_t sy, std::int32_t y, std::int32_t x0,
                std::int32_t x1, const Column& column) {
    for (std::int32_t x = x0; x < x1;) {
      const std::int64_t first = column(x);
      std::int64_t last = first;
      std::int32_t end = x + 1;
      for (; end < x1; ++end) {
        const std::int64_t next = column(end);
        if (next <= last || next - first >= kLongestRead ||
            next - first >= dense_ * (std::int64_t{end} - x + 1) + kReadSlack) {
          break;
        }
        last = next;
      }
      const auto count = static_cast<std::size_t>(last - first + 1);
      if (kept_.ReadPixels(image, static_cast<std::int32_t>(first), sy,
                           static_cast<std::int32_t>(count), Source(count))) {
        for (std::int32_t c = x; c < end; ++c) {
          Over(At(c, y), &source_[static_cast<std::size_t>(column(c) - first) * 4]);
        }
      }
      x = end;
    }
  }

  // A source row of room for `pixels` pixels.
  std::uint8_t* Source(std::size_t pixels) {
    if (source_.size() < pixels * 4) source_.resize(pixels * 4);
    return source_.data();
  }

 public:
  // What the picture costs in pixels drawn: every pixel of it once (its colour or nothing),
  // and again for every layer, tile and instance that covers it, so that a room of a few
  // pixels drawn over ten thousand times costs what it draws, not its area.
  std::uint64_t Cost() const {
    std::uint64_t cost = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    for (const auto& l : layers_) {
      const std::int64_t tw = LayerWidth(l), th = LayerHeight(l);
      if (Empty(l, tw, th)) continue;
      const auto [x0, x1] = Covered(xs_, l.x, tw, l.tile_h);
      const auto [y0, y1] = Covered(ys_, l.y, th, l.tile_v);
      if (x0 < x1 && y0 < y1) cost += static_cast<std::uint64_t>(x1 - x0) * (y1 - y0);
    }
    for (const auto& d : drawn_) {
      const Box box = Cover(d);
      if (box.x0 < box.x1 && box.y0 < box.y1) {
        cost += static_cast<std::uint64_t>(box.x1 - box.x0) * (box.y1 - box.y0);
      }
    }
    return cost;
  }

 private:
  // A source row read for a run of columns: at most this many pixels past its first (4 MiB).
  static constexpr std::int64_t kLongestRead = std::int64_t{1} << 20;
  // Columns read beyond what a run draws, at most, besides its spacing.
  static constexpr std::int64_t kReadSlack = 4096;

  const KeptImages& kept_;
  std::int32_t width_, height_;            // the picture's
  std::int32_t room_width_, room_height_;  // the room's
  bool opaque_;
  const std::vector<RoomPicture::Layer>& layers_;
  const std::vector<RoomPicture::Drawn>& drawn_;
  std::vector<std::int32_t> xs_, ys_;  // the room's column and row of each of the picture's
  std::int32_t band_rows_ = 1;
  std::int32_t top_ = 0, bottom_ = 0;
  bool drawn_once_ = false;
  std::vector<std::uint8_t> band_;    // R, G, B, A
  std::vector<std::uint8_t> source_;  // a source row, B, G, R, A
  std::int64_t dense_ = 4;
  std::uint8_t fill_[4] = {0, 0, 0, 0};
};

class NotMade final : public FileContent {
 public:
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override { return {}; }
  Produced Produce(FileSink&) const override { return Produced::WriteFailed; }
};

}  // namespace

void RoomPicture::Object(const sections::ObjectEntry& object) {
  if (!looks_.empty() && looks_.back().index >= object.entry.index) return;  // out of order
  looks_.push_back({object.entry.index, object.sprite, object.depth, object.visible});
}

const RoomPicture::Look* RoomPicture::LookOf(std::int32_t index) const {
  const auto look = std::lower_bound(looks_.begin(), looks_.end(), index,
                                     [](const Look& l, std::int32_t i) { return l.index < i; });
  return look == looks_.end() || look->index != index ? nullptr : &*look;
}

void RoomPicture::LeftOut(const char* kind, const std::string& what) {
  std::string entry = kind + what;
  if (std::find(left_out_.begin(), left_out_.end(), entry) != left_out_.end()) return;
  if (left_out_.size() == kMostLeftOutNamed) {
    more_left_out_ = true;
    return;
  }
  left_out_.push_back(std::move(entry));
}

void RoomPicture::LeftOutSprite(std::int32_t index) {
  const KeptSprite* sprite = kept_.Sprite(index);
  LeftOut(texts::kLeftOutSprite,
          sprite ? ItemStore::Shown(sprite->fragment) : std::to_string(index));
}

void RoomPicture::LeftOutBackground(std::int32_t index) {
  const KeptBackground* background = kept_.Background(index);
  LeftOut(texts::kLeftOutBackground,
          background ? ItemStore::Shown(background->fragment) : std::to_string(index));
}

void RoomPicture::Begin(const sections::RoomEntry& room) {
  width_ = room.width;
  height_ = room.height;
  draw_colour_ = room.draw_colour;
  colour_ = room.colour;
  layers_.clear();
  drawn_ = {};
  too_many_ = false;
  left_out_.clear();
  more_left_out_ = false;
  for (const sections::RoomBackground& b : room.backgrounds) {
    if (!b.visible || b.background < 0) continue;
    const KeptBackground* kept = kept_.Background(b.background);
    if (!kept || !kept->image) {
      LeftOutBackground(b.background);
      continue;
    }
    layers_.push_back({*kept->image, b.x, b.y, b.tile_h, b.tile_v, b.stretch.value_or(false),
                       b.foreground});
  }
}

void RoomPicture::Add(const Drawn& drawn) {
  if (drawn_.size() == kMostDrawn) {
    too_many_ = true;
    return;
  }
  drawn_.push_back(drawn);
}

void RoomPicture::Instance(const sections::RoomInstance& instance) {
  const Look* look = LookOf(instance.object);
  if (!look) {
    LeftOut(texts::kLeftOutObject, std::to_string(instance.object));
    return;
  }
  if (!look->visible || look->sprite < 0) return;
  const KeptSprite* sprite = kept_.Sprite(look->sprite);
  if (!sprite || !sprite->first) {
    LeftOutSprite(look->sprite);
    return;
  }
  const KeptImage& image = *sprite->first;
  Add({look->depth, static_cast<std::int32_t>(std::int64_t{instance.x} - sprite->origin_x),
       static_cast<std::int32_t>(std::int64_t{instance.y} - sprite->origin_y), 0, 0, image.width,
       image.height, image});
}

void RoomPicture::Tile(const sections::RoomTile& tile) {
  const KeptBackground* background = kept_.Background(tile.background);
  if (!background || !background->image) {
    LeftOutBackground(tile.background);
    return;
  }
  const KeptImage& image = *background->image;
  const std::optional<TilePart> part = TilePartInImage(tile, image);
  if (!part) return;
  Add({tile.depth, part->room_x, part->room_y, part->image_x, part->image_y, part->w, part->h,
       image});
}

std::optional<TilePart> TilePartInImage(const sections::RoomTile& tile, const KeptImage& image) {
  const std::int64_t sx0 = std::max<std::int64_t>(0, tile.tile_x);
  const std::int64_t sy0 = std::max<std::int64_t>(0, tile.tile_y);
  const std::int64_t sx1 = std::min<std::int64_t>(image.width, std::int64_t{tile.tile_x} + tile.w);
  const std::int64_t sy1 = std::min<std::int64_t>(image.height, std::int64_t{tile.tile_y} + tile.h);
  if (sx0 >= sx1 || sy0 >= sy1) return std::nullopt;
  return TilePart{static_cast<std::int32_t>(sx0), static_cast<std::int32_t>(sy0),
                  static_cast<std::int32_t>(tile.x + (sx0 - tile.tile_x)),
                  static_cast<std::int32_t>(tile.y + (sy0 - tile.tile_y)),
                  static_cast<std::int32_t>(sx1 - sx0), static_cast<std::int32_t>(sy1 - sy0)};
}

std::optional<RoomPicture::Size> RoomPicture::SizeFor(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  const auto up = [](std::uint64_t a, std::uint64_t k) { return (a + k - 1) / k; };
  const auto fits = [&](std::uint64_t k) {
    return up(w, k) <= kLargestSide && up(h, k) <= kLargestSide &&
           up(w, k) * up(h, k) <= kMostPixels;
  };
  // No k below the sides' own bounds fits, nor any whose square is under w * h /
  // kMostPixels (ceil(w / k) * ceil(h / k) >= w * h / k^2); from there a few steps at most.
  std::uint64_t k = std::max({std::uint64_t{1}, up(w, kLargestSide), up(h, kLargestSide)});
  const std::uint64_t least = w * h / kMostPixels;
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(least)));
  while (root > 0 && root * root > least) --root;
  k = std::max(k, root);
  while (!fits(k)) ++k;
  return Size{static_cast<std::int32_t>(k), static_cast<std::int32_t>(up(w, k)),
              static_cast<std::int32_t>(up(h, k))};
}

void RoomPicture::Store(ItemStore& store, WalkObserver* observer, const std::string& name,
                        const std::string& fragment) {
  const auto finish = [&] {
    drawn_ = {};
    layers_.clear();
  };
  const std::optional<Size> size = SizeFor(width_, height_);
  if (!size || too_many_) {
    store.Line(std::string(texts::kLineNoPictureBefore) +
               (too_many_ ? texts::kPictureTooManyItems : texts::kPictureNoSize) +
               texts::kLineNoPictureAfter);
    return finish();
  }
  const FileName file{fragment, ".png"};
  const std::string line = size->scale == 1 ? std::string(texts::kLineRoomPicture)
                                            : texts::kLineRoomPictureScaled +
                                                  std::to_string(size->scale);
  // Higher depth first; equal depths in the order they came.
  std::stable_sort(drawn_.begin(), drawn_.end(),
                   [](const Drawn& a, const Drawn& b) { return a.depth > b.depth; });
  Painter painter(kept_, *size, width_, height_, draw_colour_, colour_, layers_, drawn_);
  const std::uint64_t pixels = painter.Cost();
  if (pixels > pixels_left_) {
    store.Line(std::string(texts::kLineNoPictureBefore) + texts::kPictureOverBudget +
               texts::kLineNoPictureAfter);
  } else {
    // Announced only when a file follows: an observer takes the next file stored for it.
    if (observer) {
      observer->SectionFileExpected(FileKind::RoomPicture, name);
      observer->PictureScale(size->scale);
    }
    pixels_left_ -= pixels;
    PngImage png;
    png.width = static_cast<std::uint32_t>(size->width);
    png.height = static_cast<std::uint32_t>(size->height);
    png.alpha = !draw_colour_;
    StorePngThroughScratch(store, output_, PngContent(png, painter), Subfolder::Rooms, file, line);
  }
  if (!left_out_.empty()) {
    std::string line = texts::kLineLeftOutBefore;
    for (std::size_t i = 0; i < left_out_.size(); ++i) {
      if (i > 0) line += ", ";
      line += left_out_[i];
    }
    if (more_left_out_) line += std::string(", ") + texts::kShortenedName;
    line += texts::kLineLeftOutAfter;
    store.Line(line);
  }
  finish();
}

// The PNG is made in a scratch file, whose bytes count against the run's write budget as
// they are written, and copied into place once complete (the copy then counts in their
// stead): a picture that passes the budget (or meets a full disk, or a request to stop)
// leaves no file behind, and one past the budget is named too large, as a room refused by
// its size always was. An output that keeps no scratch files (one of tests) is written
// straight into place.
void StorePngThroughScratch(ItemStore& store, ResourceOutput& output, const PngContent& png,
                            Subfolder folder, const FileName& file, const std::string& line) {
  WriteResult failure;
  std::unique_ptr<ScratchFile> scratch = output.OpenScratch(folder, failure);
  if (!scratch) {
    store.StoreContent(png, folder, file, line);
    return;
  }
  FileContent::Produced produced = FileContent::Produced::WriteFailed;
  try {
    produced = png.Produce(*scratch);
    failure = produced == FileContent::Produced::NotEncoded ? WriteResult{WriteFailure::Other, ENOMEM}
                                                            : scratch->failure();
  } catch (const std::bad_alloc&) {
    failure = {WriteFailure::Other, ENOMEM};  // no memory for the encoder
  }
  if (produced != FileContent::Produced::Complete) {
    if (failure.failure == WriteFailure::Damaged) failure = {WriteFailure::TooLarge, EFBIG};
    store.StoreContent(NotMade(), folder, file, line, failure);
    return;
  }
  const off_t end = ::lseek(scratch->fd(), 0, SEEK_CUR);
  const std::uint64_t bytes = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  // The copy counts against the budget for itself. The scratch file goes first and gives
  // its bytes back, a second descriptor keeping its content, so that a picture needs its
  // own size of what is left of the budget, not twice that; without one, it stays.
  const UniqueFd held(::fcntl(scratch->fd(), F_DUPFD_CLOEXEC, 0));
  if (held) scratch.reset();
  store.StoreContent(
      ScratchCopy(held ? held.get() : scratch->fd(), bytes, ScratchCopy::Holds::Picture),
      folder, file, line);
}

}  // namespace korvane
