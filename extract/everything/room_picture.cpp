#include "everything/room_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>

#include "everything/room_painter.h"
#include "everything/text_content.h"
#include "images/png_writer.h"
#include "common/texts.h"
#include "common/unique_fd.h"

namespace korvane {
namespace {

constexpr std::size_t kMostLeftOutNamed = 10;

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
  RoomPainter painter(kept_, *size, width_, height_, draw_colour_, colour_, layers_, drawn_);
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
