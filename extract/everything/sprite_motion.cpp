#include "everything/sprite_motion.h"

#include <cerrno>
#include <vector>

#include "images/bmp_reader.h"
#include "images/png_writer.h"
#include "images/webp_animation.h"
#include "common/texts.h"

namespace korvane {
namespace {

// The sprite's frames as RGBA, for the animation.
class KeptFrames final : public RgbaFrames {
 public:
  KeptFrames(const KeptImages& kept, const SpriteFrames& sprite) : kept_(kept), sprite_(sprite) {}
  bool Frame(std::int32_t index, std::uint8_t* rgba) override {
    const KeptImage& image = *sprite_.frames[static_cast<std::size_t>(index)];
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    for (std::int32_t y = 0; y < image.height; ++y) {
      std::uint8_t* out = rgba + static_cast<std::size_t>(y) * row;
      if (!kept_.ReadPixels(image, 0, y, image.width, out)) return false;
      for (std::size_t i = 0; i < row; i += 4) std::swap(out[i], out[i + 2]);
    }
    return true;
  }

 private:
  const KeptImages& kept_;
  const SpriteFrames& sprite_;
};

// The strip's rows: row y of every frame, left to right, as RGBA.
class StripRows final : public PngRows {
 public:
  StripRows(const KeptImages& kept, const SpriteFrames& sprite) : kept_(kept), sprite_(sprite) {}
  void Row(std::uint32_t y, std::uint8_t* row) override {
    for (const auto& frame : sprite_.frames) {
      const std::size_t bytes = static_cast<std::size_t>(frame->width) * 4;
      if (!kept_.ReadPixels(*frame, 0, static_cast<std::int32_t>(y), frame->width, row)) {
        std::fill(row, row + bytes, 0);  // unreadable: transparent
      }
      for (std::size_t i = 0; i < bytes; i += 4) std::swap(row[i], row[i + 2]);
      row += bytes;
    }
  }

 private:
  const KeptImages& kept_;
  const SpriteFrames& sprite_;
};

// Stands for a picture too large to make: nothing is written.
class NotMade final : public FileContent {
 public:
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override { return {}; }
  Produced Produce(FileSink&) const override { return Produced::WriteFailed; }
};

const WriteResult kTooLarge{WriteFailure::TooLarge, EFBIG};

}  // namespace

void StoreSpriteMotion(ItemStore& store, WalkObserver* observer, const KeptImages& kept,
                       const SpriteFrames& sprite) {
  if (sprite.count <= 1 && sprite.frames.size() <= 1 && !sprite.too_many) return;
  auto refuse = [&](const std::string& reason) {
    store.Line(texts::kLineNoMotionBefore + reason + texts::kLineNoMotionAfter);
  };
  if (sprite.too_many || sprite.count > SpriteFrames::kMostFrames) {
    return refuse(texts::kMotionTooManyFrames);
  }
  const auto count = static_cast<std::size_t>(std::max<std::int32_t>(sprite.count, 0));
  for (std::size_t i = 0; i < std::max(count, sprite.frames.size()); ++i) {
    if (i >= sprite.frames.size() || !sprite.frames[i]) {
      return refuse(texts::kMotionMissingFrame + std::to_string(i));
    }
  }
  const KeptImage& first = *sprite.frames[0];
  for (const auto& frame : sprite.frames) {
    if (frame->width != first.width || frame->height != first.height) {
      return refuse(texts::kMotionSizesDiffer);
    }
  }
  const auto frames = static_cast<std::int32_t>(sprite.frames.size());

  const FileName webp{sprite.fragment, ".webp"};
  KeptFrames source(kept, sprite);
  const WebpAnimation animation{first.width, first.height, frames, kFrameMs};
  if (first.width > kLargestWebpSide || first.height > kLargestWebpSide ||
      std::int64_t{first.width} * first.height > kLargestAnimatedFrame) {
    if (observer) observer->SectionFileExpected(FileKind::SpriteAnimation, sprite.name);
    store.StoreContent(NotMade(), Subfolder::Sprites, webp, texts::kLineSpriteAnimation,
                       kTooLarge);
  } else if (!WebpAnimationFits(animation, source, kAnimationMemory)) {
    // No file is announced or made; the strip follows.
    store.Line(std::string(texts::kLineNoAnimationBefore) + texts::kAnimationTooMuchMemory +
               texts::kLineNoMotionAfter);
  } else {
    if (observer) observer->SectionFileExpected(FileKind::SpriteAnimation, sprite.name);
    store.StoreContent(WebpAnimationContent(animation, source), Subfolder::Sprites, webp,
                       texts::kLineSpriteAnimation);
  }

  if (observer) observer->SectionFileExpected(FileKind::SpriteStrip, sprite.name);
  const std::string strip_end = "_strip" + std::to_string(frames) + ".png";
  const FileName strip{sprite.fragment, strip_end};
  if (std::int64_t{first.width} * frames > kLargestImageSide) {
    store.StoreContent(NotMade(), Subfolder::Sprites, strip, texts::kLineSpriteStrip, kTooLarge);
    return;
  }
  PngImage png;
  png.width = static_cast<std::uint32_t>(first.width * frames);
  png.height = static_cast<std::uint32_t>(first.height);
  png.alpha = true;
  StripRows rows(kept, sprite);
  store.StoreContent(PngContent(png, rows), Subfolder::Sprites, strip, texts::kLineSpriteStrip);
}

}  // namespace korvane
