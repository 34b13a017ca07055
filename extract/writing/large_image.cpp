#include "writing/large_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <span>

#include "images/bmp_reader.h"
#include "images/image_conversion.h"
#include "writing/resource_output.h"
#include "common/scratch_mapping.h"
#include "common/texts.h"

namespace korvane {
namespace {

// Rows read from the mapping between two hand-backs of its pages.
constexpr std::size_t kReadBetweenReleases = std::size_t{4} << 20;
// Pixels copied into the scratch file at a time: whole pixels, so that every alpha byte
// falls at the same place in each piece.
constexpr std::size_t kCopyPiece = 256 * 1024;

// The rows of `rows`, the mapping's pages given back every few MiB read.
class ReleasingRows final : public PngRows {
 public:
  ReleasingRows(PngRows& rows, const ScratchMapping& mapping, std::size_t row_bytes)
      : rows_(rows), mapping_(mapping), row_bytes_(row_bytes) {}
  void Row(std::uint32_t y, std::uint8_t* row) override {
    rows_.Row(y, row);
    read_ += row_bytes_;
    if (read_ >= kReadBetweenReleases) {
      mapping_.Release();
      read_ = 0;
    }
  }

 private:
  PngRows& rows_;
  const ScratchMapping& mapping_;
  std::size_t row_bytes_;
  std::size_t read_ = 0;
};

// `content` as it is, telling `produced` what its Produce gave: a writer tells only what
// became of the file, and a PNG that could not be encoded is stored as its BMP instead.
class WatchedContent final : public FileContent {
 public:
  WatchedContent(const FileContent& content, Produced& produced)
      : content_(content), produced_(produced) {}
  Form form() const override { return content_.form(); }
  std::span<const std::uint8_t> source() const override { return content_.source(); }
  bool streamed() const override { return content_.streamed(); }
  void Tap(SourceTap* tap) const override { content_.Tap(tap); }
  PixelSize pixel_size() const override { return content_.pixel_size(); }
  Produced Produce(FileSink& sink) const override { return produced_ = content_.Produce(sink); }

 private:
  const FileContent& content_;
  Produced& produced_;
};

// An empty file: an image whose data is damaged.
class DamagedImage final : public FileContent {
 public:
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override { return {}; }
  Produced Produce(FileSink&) const override { return Produced::Damaged; }
};

// Copies the BGRA pixels of `source` into `scratch`; `alpha` tells whether any pixel is not
// fully opaque.
FileContent::Produced CopyPixels(ByteSource& source, ScratchFile& scratch, bool& alpha) {
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyPiece);
  alpha = false;
  while (source.left() > 0) {
    const std::size_t n = source.Read(piece.get(), kCopyPiece);
    if (n == 0) return FileContent::Produced::SourceFailed;
    for (std::size_t i = 3; i < n && !alpha; i += 4) alpha = piece[i] != 0xFF;
    if (!scratch.Write(piece.get(), n)) return FileContent::Produced::WriteFailed;
  }
  return FileContent::Produced::Complete;
}

class Writer {
 public:
  Writer(const LargeImage& image, ResourceOutput& output, Subfolder folder,
         const std::string& stem)
      : image_(image), output_(output), folder_(folder), stem_(stem) {}

  LargeImageWritten Write(ByteSource& source) {
    WriteResult failure;
    const auto scratch = output_.OpenScratch(folder_, failure);
    if (!scratch) return Png(failure);  // the PNG's folder refuses any file
    bool alpha = false;
    const FileContent::Produced spilled = image_.source == LargeImage::Source::Bgra
                                              ? CopyPixels(source, *scratch, alpha)
                                              : InflateSource(source, *scratch);
    switch (spilled) {
      case FileContent::Produced::Complete: break;
      case FileContent::Produced::SourceFailed: return Png({WriteFailure::NotRead, 0});
      case FileContent::Produced::WriteFailed:
        // Past the write budget: damaged data; otherwise the PNG could not be written.
        if (scratch->failure().failure != WriteFailure::Damaged) return Png(scratch->failure());
        [[fallthrough]];
      case FileContent::Produced::NotEncoded:  // copied or inflated, never encoded: not met
      case FileContent::Produced::Damaged: return AsStored(DamagedImage());
    }
    const auto size = static_cast<std::size_t>(::lseek(scratch->fd(), 0, SEEK_CUR));
    const ScratchMapping mapping(scratch->fd(), size);
    if (image_.source == LargeImage::Source::Bgra) {
      if (image_.width > kLargestImageSide) return Stored(*scratch, size, texts::kBmpTooLarge);
      if (!mapping.data()) return Stored(*scratch, size, texts::kBmpNoMemory);
      PngImage png;
      png.width = static_cast<std::uint32_t>(image_.width);
      png.height = static_cast<std::uint32_t>(image_.height);
      png.alpha = alpha;
      BgraRows rows(mapping.data(), png.width, alpha);
      return Encode(png, rows, mapping, *scratch, size);
    }
    BmpImage bmp;
    if (const char* reason = BmpImage::Parse(mapping.bytes(), bmp)) {
      return Stored(*scratch, size, size > 0 && !mapping.data() ? texts::kBmpNoMemory : reason);
    }
    PngImage png;
    png.width = static_cast<std::uint32_t>(bmp.width());
    png.height = static_cast<std::uint32_t>(bmp.height());
    if (image_.key_bottom_left) {
      std::uint8_t key[3];
      bmp.BottomLeft(key);
      png.transparent_rgb = static_cast<std::uint32_t>(key[0]) << 16 |
                            static_cast<std::uint32_t>(key[1]) << 8 | key[2];
    }
    BmpRows rows(bmp);
    return Encode(png, rows, mapping, *scratch, size);
  }

 private:
  LargeImageWritten Png(const WriteResult& result) const { return {result, true, nullptr}; }

  // The image written as without --png: `content` (damaged, with no reason), or the
  // scratch file's bytes with the reason they were not converted.
  LargeImageWritten AsStored(const FileContent& content) const {
    return {output_.WriteFile(folder_, {stem_, ".bmp"}, content), false, nullptr};
  }
  LargeImageWritten Stored(const ScratchFile& scratch, std::size_t size,
                           const char* reason) const {
    DescriptorSource stored(scratch.fd(), 0, static_cast<std::int64_t>(size));
    const bool pixels = image_.source == LargeImage::Source::Bgra;
    const WriteResult result = WriteSourceToFile(
        stored, pixels ? FileContent::Form::Bgra : FileContent::Form::Raw,
        {image_.width, image_.height}, output_, folder_, {stem_, ".bmp"});
    return {result, false, reason};
  }

  LargeImageWritten Encode(const PngImage& png, PngRows& rows, const ScratchMapping& mapping,
                           const ScratchFile& scratch, std::size_t size) const {
    ReleasingRows releasing(rows, mapping, static_cast<std::size_t>(png.width) * 4);
    // Complete unless the file was begun and its encoder could not be had.
    FileContent::Produced produced = FileContent::Produced::Complete;
    const WriteResult result = output_.WriteFile(
        folder_, {stem_, ".png"}, WatchedContent(PngContent(png, releasing), produced));
    mapping.Release();
    if (produced == FileContent::Produced::NotEncoded) {
      return Stored(scratch, size, texts::kBmpNoMemory);
    }
    return Png(result);
  }

  const LargeImage& image_;
  ResourceOutput& output_;
  Subfolder folder_;
  const std::string& stem_;
};

}  // namespace

LargeImageWritten WriteLargeImage(ByteSource& source, const LargeImage& image,
                                  ResourceOutput& output, Subfolder folder,
                                  const std::string& stem) noexcept {
  try {
    return Writer(image, output, folder, stem).Write(source);
  } catch (const std::bad_alloc&) {
    return {{WriteFailure::Other, ENOMEM}, true, nullptr};
  }
}

}  // namespace korvane
