#include "resource_output.h"

#include "images/bmp_writer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "zlib_inflater.h"

namespace korvane {

std::string SafeFileName(std::string&& name) {
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = byte == 0x2E || (byte >= 0x30 && byte <= 0x39) ||
                      (byte >= 0x41 && byte <= 0x7E && byte != 0x5C);
    if (!keep) c = '_';
  }
  return std::move(name);
}

std::string SafeFileName(std::string_view name) { return SafeFileName(std::string(name)); }

namespace {

constexpr std::uint64_t kLargestInflatedFile = std::numeric_limits<std::int32_t>::max();

// Validation pass: the number of bytes the block inflates to, or -1 when the stream is
// damaged or too large. Ends at the end of the stream or where the block's bytes run out.
std::int64_t CountInflatedBytes(ZlibInflater& inflater, std::uint8_t* scratch) {
  std::uint64_t total = 0;
  for (;;) {
    std::size_t produced = 0;
    const auto step = inflater.Inflate(scratch, kWritePiece, produced);
    total += produced;
    if (step == ZlibInflater::Step::Error || total > kLargestInflatedFile) return -1;
    if (step != ZlibInflater::Step::Output) return static_cast<std::int64_t>(total);
  }
}

// Writing pass: inflates again from the first byte and writes exactly `expected` bytes.
bool WriteInflatedBytes(ZlibInflater& inflater, std::uint8_t* scratch, std::int64_t expected,
                        FileSink& sink) {
  std::int64_t written = 0;
  while (written < expected) {
    std::size_t produced = 0;
    const auto step = inflater.Inflate(scratch, kWritePiece, produced);
    produced = static_cast<std::size_t>(std::min<std::int64_t>(produced, expected - written));
    if (produced > 0 && !sink.Write(scratch, produced)) return false;
    written += static_cast<std::int64_t>(produced);
    if (step != ZlibInflater::Step::Output) break;
  }
  return true;
}

// What every form of content shares: its source is `count` bytes of the project at `data`,
// stored in the form `kForm`.
template <FileContent::Form kForm>
class StoredBytes : public FileContent {
 public:
  StoredBytes(const std::uint8_t* data, std::size_t count) : data_(data), count_(count) {}

  Form form() const final { return kForm; }
  std::span<const std::uint8_t> source() const final { return {data_, count_}; }

 protected:
  ~StoredBytes() = default;

  const std::uint8_t* data_;
  std::size_t count_;
};

class ZlibContent final : public StoredBytes<FileContent::Form::Zlib> {
 public:
  using StoredBytes::StoredBytes;

  Produced Produce(FileSink& sink) const override {
    ZlibInflater inflater(data_, count_);
    if (!inflater.ok()) return Produced::Damaged;
    const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(kWritePiece);
    const std::int64_t size = CountInflatedBytes(inflater, scratch.get());
    if (size < 0) return Produced::Damaged;
    if (size == 0) return Produced::Complete;
    if (!inflater.Reset()) return Produced::Damaged;
    return WriteInflatedBytes(inflater, scratch.get(), size, sink) ? Produced::Complete
                                                                   : Produced::WriteFailed;
  }
};

class RawContent final : public StoredBytes<FileContent::Form::Raw> {
 public:
  using StoredBytes::StoredBytes;

  Produced Produce(FileSink& sink) const override {
    if (count_ == 0) return Produced::Complete;
    return sink.Write(data_, count_) ? Produced::Complete : Produced::WriteFailed;
  }
};

class BgraContent final : public StoredBytes<FileContent::Form::Bgra> {
 public:
  BgraContent(const std::uint8_t* data, std::size_t count, std::int32_t width,
              std::int32_t height)
      : StoredBytes(data, count), width_(width), height_(height) {}

  PixelSize pixel_size() const override { return {width_, height_}; }

  Produced Produce(FileSink& sink) const override {
    switch (WriteBgraAsBmp(data_, count_, width_, height_, sink)) {
      case BmpResult::Written: return Produced::Complete;
      case BmpResult::Damaged: return Produced::Damaged;
      case BmpResult::WriteFailed: break;
    }
    return Produced::WriteFailed;
  }

 private:
  std::int32_t width_;
  std::int32_t height_;
};

}  // namespace

WriteResult WriteBgraToFile(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                            std::int32_t height, ResourceOutput& output, Subfolder folder,
                            const FileName& name) noexcept {
  return output.WriteFile(folder, name, BgraContent(pixels, count, width, height));
}

WriteResult InflateBlockToFile(const std::uint8_t* data, std::size_t count,
                               ResourceOutput& output, Subfolder folder,
                               const FileName& name) noexcept {
  return output.WriteFile(folder, name, ZlibContent(data, count));
}

WriteResult WriteBlockToFile(const std::uint8_t* data, std::size_t count, ResourceOutput& output,
                             Subfolder folder, const FileName& name) noexcept {
  return output.WriteFile(folder, name, RawContent(data, count));
}

WriteResult WriteResourceFolderFile(const std::uint8_t* data, std::size_t count,
                                    ResourceOutput& output, const FileName& name) noexcept {
  return output.WriteResourceFolderFile(name, RawContent(data, count));
}

}  // namespace korvane
