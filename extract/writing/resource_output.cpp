#include "writing/resource_output.h"

#include "images/bmp_writer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "reading/fast_inflate.h"
#include "reading/zlib_inflater.h"

#include <zlib.h>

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

// Bytes taken from a streamed source at a time.
constexpr std::size_t kSourcePiece = 256 * 1024;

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

}  // namespace

std::optional<InflatedBlock> InflateInMemory(const std::uint8_t* data, std::size_t count,
                                             std::size_t most) noexcept {
  // The first room is a guess from the block's size, so that a small block does not take
  // the whole room; a stream that fills it gets the whole room once more.
  std::size_t room = std::clamp<std::size_t>(count * 16, std::min<std::size_t>(256 * 1024, most), most);
  for (;;) {
    // Without the memory for the room, zlib inflates it a piece at a time.
    InflatedBlock block{std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[room]), 0};
    if (!block.bytes) return std::nullopt;
    const FastInflate verdict = InflateWhole(data, count, block.bytes.get(), room, block.size);
    if (verdict == FastInflate::Done) return block;
    if (verdict == FastInflate::NotSure || room == most) return std::nullopt;
    room = most;
  }
}

InflatedAhead InflateAhead(const std::uint8_t* data, std::size_t count,
                           std::size_t most) noexcept {
  InflatedAhead ahead;
  ahead.tried = true;
  ahead.content = InflateInMemory(data, count, most);
  if (ahead.content) return ahead;
  try {
    ZlibInflater inflater(data, count);
    if (!inflater.ok()) return ahead;  // no memory for zlib, or too long: counted where written
    const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(kWritePiece);
    const std::int64_t size = CountInflatedBytes(inflater, scratch.get());
    ahead.counted = size < 0 ? InflatedAhead::kCountedDamaged : size;
  } catch (const std::bad_alloc&) {
    ahead.counted = InflatedAhead::kNotCounted;
  }
  return ahead;
}

namespace {

FileContent::Produced ProducedOf(BmpResult result) {
  switch (result) {
    case BmpResult::Written: return FileContent::Produced::Complete;
    case BmpResult::Damaged: return FileContent::Produced::Damaged;
    case BmpResult::SourceFailed: return FileContent::Produced::SourceFailed;
    case BmpResult::WriteFailed: break;
  }
  return FileContent::Produced::WriteFailed;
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
  // `ahead`: what was made of the block beforehand (see InflateBlockToFile).
  ZlibContent(const std::uint8_t* data, std::size_t count, const InflatedAhead* ahead)
      : StoredBytes(data, count), ahead_(ahead) {}

  Produced Produce(FileSink& sink) const override {
    // A whole, valid stream that fits the room is inflated once, by the fast inflater, and
    // written; every other block (damaged, cut short, larger) gets zlib's two passes, whose
    // verdict decides what its file holds.
    std::optional<InflatedBlock> inflated_here;
    const InflatedBlock* fast = nullptr;
    if (ahead_ && ahead_->tried) {
      if (ahead_->content) fast = &*ahead_->content;
    } else if ((inflated_here = InflateInMemory(data_, count_))) {
      fast = &*inflated_here;
    }
    if (fast) {
      // Handed over in the pieces zlib's pass writes, so that the write budget and a stop
      // request meet the file at the same byte either way.
      for (std::size_t at = 0; at < fast->size; at += kWritePiece) {
        if (!sink.Write(fast->bytes.get() + at, std::min(kWritePiece, fast->size - at))) {
          return Produced::WriteFailed;
        }
      }
      return Produced::Complete;
    }
    ZlibInflater inflater(data_, count_);
    if (!inflater.ok()) return Produced::Damaged;
    const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(kWritePiece);
    // zlib's counting pass, unless it was made ahead: then only the writing pass is left.
    const bool counted_ahead =
        ahead_ && ahead_->tried && ahead_->counted != InflatedAhead::kNotCounted;
    const std::int64_t size =
        counted_ahead ? ahead_->counted : CountInflatedBytes(inflater, scratch.get());
    if (size < 0) return Produced::Damaged;
    if (size == 0) return Produced::Complete;
    if (!counted_ahead && !inflater.Reset()) return Produced::Damaged;
    return WriteInflatedBytes(inflater, scratch.get(), size, sink) ? Produced::Complete
                                                                   : Produced::WriteFailed;
  }

 private:
  const InflatedAhead* ahead_;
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
    return ProducedOf(WriteBgraAsBmp(data_, count_, width_, height_, sink));
  }

 private:
  std::int32_t width_;
  std::int32_t height_;
};

// Contents made from a ByteSource as the file is made: the source's bytes are read in
// pieces and never held whole.
template <FileContent::Form kForm>
class SourcedBytes : public FileContent {
 public:
  explicit SourcedBytes(ByteSource& source) : source_(source) {}

  Form form() const final { return kForm; }
  std::span<const std::uint8_t> source() const final { return {}; }
  bool streamed() const final { return true; }
  void Tap(SourceTap* tap) const final { source_.set_tap(tap); }

 protected:
  ~SourcedBytes() = default;

  ByteSource& source_;
};

class SourcedRaw final : public SourcedBytes<FileContent::Form::Raw> {
 public:
  using SourcedBytes::SourcedBytes;

  Produced Produce(FileSink& sink) const override {
    const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kSourcePiece);
    while (source_.left() > 0) {
      const std::size_t n = source_.Read(piece.get(), kSourcePiece);
      if (n == 0) return Produced::SourceFailed;
      if (!sink.Write(piece.get(), n)) return Produced::WriteFailed;
    }
    return Produced::Complete;
  }
};

class SourcedZlib final : public SourcedBytes<FileContent::Form::Zlib> {
 public:
  using SourcedBytes::SourcedBytes;

  Produced Produce(FileSink& sink) const override { return InflateSource(source_, sink); }
};

class SourcedBgra final : public SourcedBytes<FileContent::Form::Bgra> {
 public:
  SourcedBgra(ByteSource& source, PixelSize size) : SourcedBytes(source), size_(size) {}

  PixelSize pixel_size() const override { return size_; }

  Produced Produce(FileSink& sink) const override {
    return ProducedOf(WriteBgraStreamAsBmp(source_, size_.width, size_.height, sink));
  }

 private:
  PixelSize size_;
};

}  // namespace

WriteResult WriteBgraToFile(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                            std::int32_t height, ResourceOutput& output, Subfolder folder,
                            const FileName& name) noexcept {
  return output.WriteFile(folder, name, BgraContent(pixels, count, width, height));
}

WriteResult InflateBlockToFile(const std::uint8_t* data, std::size_t count,
                               ResourceOutput& output, Subfolder folder, const FileName& name,
                               const InflatedAhead* ahead) noexcept {
  return output.WriteFile(folder, name, ZlibContent(data, count, ahead));
}

WriteResult WriteBlockToFile(const std::uint8_t* data, std::size_t count, ResourceOutput& output,
                             Subfolder folder, const FileName& name) noexcept {
  return output.WriteFile(folder, name, RawContent(data, count));
}

WriteResult WriteResourceFolderFile(const std::uint8_t* data, std::size_t count,
                                    ResourceOutput& output, const FileName& name) noexcept {
  return output.WriteResourceFolderFile(name, RawContent(data, count));
}

FileContent::Produced InflateSource(ByteSource& source, FileSink& sink) {
  // One pass: the file's bytes go out as they are inflated. A stream found damaged on the
  // way leaves an empty file (the writer empties what came before), as one found damaged
  // before the first byte does.
  struct Stream {
    z_stream z{};
    bool live = false;
    ~Stream() {
      if (live) inflateEnd(&z);
    }
  } stream;
  if (inflateInit(&stream.z) != Z_OK) throw std::bad_alloc();
  stream.live = true;
  const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(kSourcePiece);
  const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(kWritePiece);
  std::uint64_t total = 0;
  for (;;) {
    if (stream.z.avail_in == 0) {
      const std::size_t n = source.Read(input.get(), kSourcePiece);
      if (n == 0) {
        if (source.failed()) return FileContent::Produced::SourceFailed;
        // The block's bytes ran out before the stream's end: what they inflate to.
        return FileContent::Produced::Complete;
      }
      stream.z.next_in = input.get();
      stream.z.avail_in = static_cast<uInt>(n);
    }
    stream.z.next_out = output.get();
    stream.z.avail_out = static_cast<uInt>(kWritePiece);
    const int status = inflate(&stream.z, Z_NO_FLUSH);
    const std::size_t produced = kWritePiece - stream.z.avail_out;
    total += produced;
    if (total > kLargestInflatedFile) return FileContent::Produced::Damaged;
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return FileContent::Produced::Damaged;  // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR
    }
    if (produced > 0 && !sink.Write(output.get(), produced)) {
      return FileContent::Produced::WriteFailed;
    }
    if (status == Z_STREAM_END) return FileContent::Produced::Complete;
  }
}

WriteResult WriteSourceToFile(ByteSource& source, FileContent::Form form,
                              FileContent::PixelSize size, ResourceOutput& output,
                              Subfolder folder, const FileName& name) noexcept {
  switch (form) {
    case FileContent::Form::Zlib: return output.WriteFile(folder, name, SourcedZlib(source));
    case FileContent::Form::Raw: return output.WriteFile(folder, name, SourcedRaw(source));
    case FileContent::Form::Bgra: break;
  }
  return output.WriteFile(folder, name, SourcedBgra(source, size));
}

}  // namespace korvane
