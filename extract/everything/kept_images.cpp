#include "everything/kept_images.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "images/bmp_reader.h"
#include "reading/byte_source.h"
#include "writing/resource_output.h"
#include "common/scratch_mapping.h"

namespace korvane {
namespace {

// Rows of an inflated BMP read between two hand-backs of its mapping's pages.
constexpr std::size_t kReadBetweenReleases = std::size_t{4} << 20;

template <typename Entry>
const Entry* Find(const std::vector<Entry>& entries, std::int32_t index) {
  const auto at = std::lower_bound(entries.begin(), entries.end(), index,
                                   [](const Entry& e, std::int32_t i) { return e.index < i; });
  return at != entries.end() && at->index == index ? &*at : nullptr;
}

}  // namespace

KeptImages::KeptImages(ResourceOutput& output) : output_(output) {}
KeptImages::~KeptImages() = default;

bool KeptImages::Open() {
  if (broken_) return false;
  if (scratch_) return true;
  WriteResult failure;
  scratch_ = output_.OpenScratch(Folder(), failure);
  broken_ = !scratch_;
  return !broken_;
}

Subfolder KeptImages::Folder() const {
  return current_ == Current::Background ? Subfolder::Backgrounds : Subfolder::Sprites;
}

bool KeptImages::Write(const std::uint8_t* data, std::size_t count) {
  if (broken_) return false;
  if (!scratch_->Write(data, count)) {
    broken_ = true;
    return false;
  }
  size_ += count;
  return true;
}

// What is kept of a fragment for the whole run: as much as ItemStore::Shown shows of it
// (its first kLongestFileName bytes, and whether there are more), so that many sprites
// of long names cost no more than short ones.
std::string KeptImages::ShownPart(const std::string& fragment) {
  return fragment.substr(0, kLongestFileName + 1);
}

void KeptImages::BeginSprite(std::int32_t index, std::string name, std::string fragment) {
  current_ = Current::Sprite;
  sprites_.push_back({index, ShownPart(fragment), 0, 0, std::nullopt});
  frames_ = {};
  frames_.name = std::move(name);
  frames_.fragment = std::move(fragment);
}

void KeptImages::SetOrigin(std::int32_t x, std::int32_t y) {
  if (current_ != Current::Sprite) return;
  sprites_.back().origin_x = x;
  sprites_.back().origin_y = y;
}

void KeptImages::SetSubimageCount(std::int32_t count) {
  if (current_ == Current::Sprite) frames_.count = count;
}

void KeptImages::BeginBackground(std::int32_t index, std::string fragment) {
  current_ = Current::Background;
  backgrounds_.push_back({index, ShownPart(fragment), std::nullopt, std::nullopt});
}

void KeptImages::SetTiling(const Tiling& tiling) {
  if (current_ == Current::Background) backgrounds_.back().tiling = tiling;
}

bool KeptImages::EndSprite(SpriteFrames& ended) {
  if (current_ != Current::Sprite) return false;
  current_ = Current::None;
  ended = std::move(frames_);
  frames_ = {};
  return true;
}

void KeptImages::Kept(std::int32_t slot, const KeptImage& image) {
  if (current_ == Current::Background) {
    if (slot == 0) backgrounds_.back().image = image;
    return;
  }
  if (current_ != Current::Sprite || slot < 0) return;
  if (slot == 0) sprites_.back().first = image;
  if (slot >= SpriteFrames::kMostFrames) {
    frames_.too_many = true;
    return;
  }
  if (static_cast<std::size_t>(slot) >= frames_.frames.size()) {
    frames_.frames.resize(static_cast<std::size_t>(slot) + 1);
  }
  frames_.frames[static_cast<std::size_t>(slot)] = image;
}

void KeptImages::KeepZlibBmp(std::int32_t slot, std::span<const std::uint8_t> block,
                             bool key_bottom_left) {
  if (current_ == Current::None || !Open()) return;
  try {
    WriteResult failure;
    const auto inflated = output_.OpenScratch(Folder(), failure);
    if (!inflated) return;
    MemorySource source(block.data(), block.size());
    if (InflateSource(source, *inflated) != FileContent::Produced::Complete) return;
    const off_t size = ::lseek(inflated->fd(), 0, SEEK_CUR);
    if (size <= 0) return;
    const ScratchMapping mapping(inflated->fd(), static_cast<std::size_t>(size));
    BmpImage bmp;
    if (BmpImage::Parse(mapping.bytes(), bmp) != nullptr) return;
    std::uint8_t key[3] = {};
    if (key_bottom_left) bmp.BottomLeft(key);
    const auto width = static_cast<std::size_t>(bmp.width());
    std::vector<std::uint8_t> rgb(width * 3);
    std::vector<std::uint8_t> bgra(width * 4);
    const KeptImage image{size_, bmp.width(), bmp.height()};
    std::size_t read = 0;
    for (std::int32_t y = 0; y < bmp.height(); ++y) {
      bmp.ReadRow(y, rgb.data());
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* in = &rgb[x * 3];
        std::uint8_t* out = &bgra[x * 4];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = key_bottom_left && in[0] == key[0] && in[1] == key[1] && in[2] == key[2] ? 0 : 255;
      }
      if (!Write(bgra.data(), bgra.size())) return;
      read += width * 3;
      if (read >= kReadBetweenReleases) {
        mapping.Release();
        read = 0;
      }
    }
    Kept(slot, image);
  } catch (const std::bad_alloc&) {
    // No memory for the inflater or a row: the image is not kept.
  }
}

void KeptImages::KeepBgra(std::int32_t slot, std::span<const std::uint8_t> pixels,
                          std::int32_t width, std::int32_t height) {
  if (current_ == Current::None || width <= 0 || height <= 0 || !Open()) return;
  if (pixels.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4) {
    return;
  }
  const KeptImage image{size_, width, height};
  if (Write(pixels.data(), pixels.size())) Kept(slot, image);
}

void KeptImages::BeginBgraStream(std::int32_t slot, std::int32_t width, std::int32_t height) {
  stream_slot_ = slot;
  stream_image_ = {size_, width, height};
  stream_expected_ = width > 0 && height > 0 ? static_cast<std::uint64_t>(width) *
                                                   static_cast<std::uint64_t>(height) * 4
                                             : 0;
  stream_seen_ = 0;
  stream_failed_ = current_ == Current::None || stream_expected_ == 0 || !Open();
}

void KeptImages::Seen(const std::uint8_t* data, std::size_t count) {
  if (stream_failed_) return;
  stream_seen_ += count;
  if (stream_seen_ > stream_expected_ || !Write(data, count)) stream_failed_ = true;
}

void KeptImages::EndBgraStream() {
  if (!stream_failed_ && stream_seen_ == stream_expected_) Kept(stream_slot_, stream_image_);
  stream_slot_ = -1;
  stream_failed_ = true;
}

const KeptSprite* KeptImages::Sprite(std::int32_t index) const { return Find(sprites_, index); }

const KeptBackground* KeptImages::Background(std::int32_t index) const {
  return Find(backgrounds_, index);
}

bool KeptImages::ReadPixels(const KeptImage& image, std::int32_t x, std::int32_t y,
                            std::int32_t count, std::uint8_t* bgra) const {
  if (!scratch_ || count <= 0) return count == 0;
  const std::uint64_t at =
      image.offset + (static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(image.width) +
                      static_cast<std::uint64_t>(x)) * 4;
  std::size_t want = static_cast<std::size_t>(count) * 4;
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = ::pread(scratch_->fd(), bgra + done, want - done,
                              static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace korvane
