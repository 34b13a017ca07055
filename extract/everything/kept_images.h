#pragma once

// --everything: the images of the sprites and backgrounds, kept for what is drawn from them
// after they were read (a sprite's animation and strip, the pictures of the rooms, which
// come later in the file). Each is kept decoded, as the game shows it: width x height
// pixels of B, G, R, A with straight alpha, rows top first; an image of the versions before
// 8 with its transparent flag has alpha 0 wherever it has the colour of its bottom-left
// pixel, 255 elsewhere. They go into one unnamed scratch file of the output, which counts
// against the run's write budget like any file and is read back a row at a time, so that
// memory holds a few rows and one small record per entry, never an image.
//
// An image that cannot be decoded (a damaged block, a BMP of a kind that cannot be read,
// a stream cut short), or that finds no room in the scratch file, is not kept: whatever is
// drawn from it leaves it out and says so.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/item_properties.h"
#include "common/file_output.h"

namespace korvane {

struct KeptImage {
  std::uint64_t offset = 0;  // where its pixels begin in the scratch file
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct KeptSprite {
  std::int32_t index = 0;  // the entry's slot in the section
  // Its files' name, as far as ItemStore::Shown shows it (KeptImages::ShownPart).
  std::string fragment;
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  std::optional<KeptImage> first;  // subimage 0, when kept
};

struct KeptBackground {
  std::int32_t index = 0;
  std::string fragment;  // as a sprite's
  std::optional<KeptImage> image;
  std::optional<Tiling> tiling;  // its tile settings (6.x and later)
};

// The subimages of the sprite that ended last, slot by slot (nullopt: not kept).
struct SpriteFrames {
  std::string name;  // as read
  std::string fragment;
  std::int32_t count = 0;  // the slots as stored
  // The slots, while there are at most kMostFrames of them; too_many past that.
  std::vector<std::optional<KeptImage>> frames;
  bool too_many = false;
  // The most subimage slots of one sprite whose records are held: far more than any game
  // draws, few enough that a hostile count costs no memory.
  static constexpr std::int32_t kMostFrames = 1 << 16;
};

class KeptImages final : public SourceTap {
 public:
  explicit KeptImages(ResourceOutput& output);
  ~KeptImages();
  KeptImages(const KeptImages&) = delete;
  KeptImages& operator=(const KeptImages&) = delete;

  // A sprite entry begins: the images that follow are its subimages. Ends the sprite before.
  void BeginSprite(std::int32_t index, std::string name, std::string fragment);
  void SetOrigin(std::int32_t x, std::int32_t y);
  void SetSubimageCount(std::int32_t count);
  // A background entry begins. Ends any sprite before it.
  void BeginBackground(std::int32_t index, std::string fragment);
  // The current background's tile settings.
  void SetTiling(const Tiling& tiling);
  // Ends the current sprite: its frames go into `ended` (returns false when there was none).
  bool EndSprite(SpriteFrames& ended);

  // The image of slot `slot` of the current entry (a background's: 0) in its stored form,
  // handed over whole: a zlib block of a BMP file, with the entry's transparent flag; or
  // BGRA pixels (8.x).
  void KeepZlibBmp(std::int32_t slot, std::span<const std::uint8_t> block, bool key_bottom_left);
  void KeepBgra(std::int32_t slot, std::span<const std::uint8_t> pixels, std::int32_t width,
                std::int32_t height);
  // Or BGRA pixels streamed from the project: shown to this tap between Begin and End.
  void BeginBgraStream(std::int32_t slot, std::int32_t width, std::int32_t height);
  void Seen(const std::uint8_t* data, std::size_t count) override;
  void EndBgraStream();

  // The entries kept, by their slot index; null when there is none.
  const KeptSprite* Sprite(std::int32_t index) const;
  const KeptBackground* Background(std::int32_t index) const;

  // `count` pixels of row `y` of `image` from column `x` on, as B, G, R, A into `bgra`.
  // The caller keeps within the image. Returns false when they cannot be read.
  bool ReadPixels(const KeptImage& image, std::int32_t x, std::int32_t y, std::int32_t count,
                  std::uint8_t* bgra) const;

  // The first kLongestFileName + 1 bytes of `fragment`: what Shown makes of them is what
  // it makes of the whole.
  static std::string ShownPart(const std::string& fragment);

 private:
  // Opens the scratch file, in the current entry's folder (which holds its files anyway).
  bool Open();
  Subfolder Folder() const;
  // Records a kept image for `slot` of the current entry.
  void Kept(std::int32_t slot, const KeptImage& image);
  bool Write(const std::uint8_t* data, std::size_t count);

  ResourceOutput& output_;
  std::unique_ptr<ScratchFile> scratch_;
  bool broken_ = false;  // no scratch file, or a write into it failed: nothing more is kept
  std::uint64_t size_ = 0;

  enum class Current { None, Sprite, Background };
  Current current_ = Current::None;
  std::vector<KeptSprite> sprites_;          // by index, ascending
  std::vector<KeptBackground> backgrounds_;  // the same
  SpriteFrames frames_;                      // the current sprite's

  // The stream being kept.
  std::int32_t stream_slot_ = -1;
  KeptImage stream_image_;
  std::uint64_t stream_expected_ = 0;
  std::uint64_t stream_seen_ = 0;
  bool stream_failed_ = false;
};

}  // namespace korvane
