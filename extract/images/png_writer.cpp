#include "images/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace korvane {
namespace {

// The file's pieces as the PNG format lays them out: the signature, then chunks of a length
// (big-endian), a type, the data and a CRC-32 of the type and data. The image data is one
// zlib stream cut into IDAT chunks of kIdatSize bytes, the last one shorter, as libpng cuts
// it; libpng itself takes no deflate stream made elsewhere, so the chunks are written here,
// and the tests read every file back with libpng's own decoder.
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kIdatSize = 8192;
constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;  // a PNG's width and height: 31 bits

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Where the file's bytes go, a whole chunk at a time.
class Output {
 public:
  virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;

 protected:
  ~Output() = default;
};

// A finished file in memory: a buffer grown with realloc, so that it can be handed over as
// it is.
class MemoryOutput final : public Output {
 public:
  ~MemoryOutput() { std::free(data_); }
  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (count > capacity_ - size_) {
      const std::size_t wanted = std::max(size_ + count, capacity_ * 2);
      auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, wanted));
      if (!grown) return false;
      data_ = grown;
      capacity_ = wanted;
    }
    std::memcpy(data_ + size_, data, count);
    size_ += count;
    return true;
  }
  void HandOver(PngBytes& out) {
    out.data.reset(data_);
    out.size = size_;
    data_ = nullptr;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class SinkOutput final : public Output {
 public:
  explicit SinkOutput(FileSink& sink) : sink_(sink) {}
  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (sink_.Write(data, count)) return true;
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }

 private:
  FileSink& sink_;
  bool failed_ = false;
};

// Writes chunks: each is laid out whole in `chunk_` and handed to the output in one write.
class ChunkWriter {
 public:
  explicit ChunkWriter(Output& out) : out_(out) {}

  bool Signature() { return out_.Write(kSignature, sizeof kSignature); }

  // Room for a chunk's data of up to kIdatSize bytes, filled by the caller before Chunk.
  std::uint8_t* data() { return chunk_ + 8; }

  bool Chunk(const char (&type)[5], std::size_t size) {
    PutBigEndian(chunk_, static_cast<std::uint32_t>(size));
    std::memcpy(chunk_ + 4, type, 4);
    PutBigEndian(chunk_ + 8 + size,
                 static_cast<std::uint32_t>(libdeflate_crc32(0, chunk_ + 4, size + 4)));
    return out_.Write(chunk_, size + 12);
  }

 private:
  Output& out_;
  std::uint8_t chunk_[kIdatSize + 12];
};

// The zlib stream of the image data, gathered into IDAT chunks.
class IdatStream {
 public:
  explicit IdatStream(ChunkWriter& chunks) : chunks_(chunks) {}

  bool Put(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t n = std::min(count, kIdatSize - filled_);
      std::memcpy(chunks_.data() + filled_, bytes, n);
      filled_ += n;
      bytes += n;
      count -= n;
      if (filled_ == kIdatSize && !End()) return false;
    }
    return true;
  }

  // Writes what is gathered as an IDAT chunk.
  bool End() {
    if (filled_ == 0) return true;
    const std::size_t size = filled_;
    filled_ = 0;
    return chunks_.Chunk("IDAT", size);
  }

 private:
  ChunkWriter& chunks_;
  std::size_t filled_ = 0;
};

// The window the image data is deflated with, as libpng chooses it: 32 KiB, or for data of
// at most 16 KiB the smallest power of two that holds it with a match's length to spare
// (at least 512 bytes, zlib's least). A run-length deflate only ever looks one byte back,
// so the window changes what the stream's header says and nothing else.
int WindowBits(std::uint64_t data_size) {
  int bits = 15;
  if (data_size <= 16384) {
    std::uint64_t half = std::uint64_t{1} << (bits - 1);
    while (data_size + 262 <= half) {
      half >>= 1;
      --bits;
    }
  }
  return std::max(bits, 9);
}

// The stream's two header bytes: deflate with `bits` of window, lowered further for small
// data as libpng does, and the check bits that make the pair a multiple of 31.
void ZlibHeader(int bits, std::uint64_t data_size, std::uint8_t header[2]) {
  unsigned info = static_cast<unsigned>(bits - 8);
  if (data_size <= 16384) {
    std::uint64_t half = std::uint64_t{1} << (info + 7);
    if (data_size <= half) {
      do {
        half >>= 1;
        --info;
      } while (info > 0 && data_size <= half);
    }
  }
  const unsigned cmf = info << 4 | 8;
  unsigned flg = 0;  // the fastest levels and run-length matching: level flags 0
  flg += 31 - (cmf << 8 | flg) % 31;
  header[0] = static_cast<std::uint8_t>(cmf);
  header[1] = static_cast<std::uint8_t>(flg);
}

// out = row - above, byte by byte: sixteen bytes at a time (a vector type of GCC and Clang,
// each lane wrapping on its own, whatever the optimisation level), then the rest.
void FilterUp(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out,
              std::size_t size) {
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + sizeof(Lanes) <= size; i += sizeof(Lanes)) {
    Lanes a, b;
    std::memcpy(&a, row + i, sizeof a);
    std::memcpy(&b, above + i, sizeof b);
    a -= b;
    std::memcpy(out + i, &a, sizeof a);
  }
  for (; i < size; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

// The encoder's buffers and zlib's stream, released on every path.
struct Deflater {
  z_stream z{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
};

bool Encode(const PngImage& image, PngRows& rows, const PngSettings& settings, Output& out) {
  if (image.width == 0 || image.height == 0 || image.width > kLargestSide ||
      image.height > kLargestSide) {
    return false;
  }
  const std::size_t channels = image.alpha ? 4 : 3;
  const std::size_t row_size = static_cast<std::size_t>(image.width) * channels;
  // The data's size, by which the window is chosen: the rows with their filter bytes.
  const std::uint64_t data_size = static_cast<std::uint64_t>(image.height) * (row_size + 1);
  // The row being filtered, the one above it (zero above the first), and the filtered row
  // with its filter byte.
  const auto row_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(row_size);
  const auto above_buffer = std::make_unique<std::uint8_t[]>(row_size);
  const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(row_size + 1);
  const auto chunks = std::make_unique<ChunkWriter>(out);
  std::uint8_t deflated[kIdatSize];

  Deflater deflater;
  const int bits = WindowBits(data_size);
  if (deflateInit2(&deflater.z, settings.level, Z_DEFLATED, -bits, 8, settings.strategy) != Z_OK) {
    return false;  // no memory for zlib's stream
  }
  deflater.open = true;

  if (!chunks->Signature()) return false;
  std::uint8_t* header = chunks->data();
  PutBigEndian(header, image.width);
  PutBigEndian(header + 4, image.height);
  header[8] = 8;                     // bits per channel
  header[9] = image.alpha ? 6 : 2;   // colour type: RGB with alpha, RGB
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, not interlaced
  if (!chunks->Chunk("IHDR", 13)) return false;
  if (!image.alpha && image.transparent_rgb) {
    std::uint8_t* key = chunks->data();
    const std::uint32_t rgb = *image.transparent_rgb;
    for (int i = 0; i < 3; ++i) {
      key[2 * i] = 0;
      key[2 * i + 1] = static_cast<std::uint8_t>(rgb >> (16 - 8 * i));
    }
    if (!chunks->Chunk("tRNS", 6)) return false;
  }

  IdatStream idat(*chunks);
  std::uint8_t zlib_header[2];
  ZlibHeader(bits, data_size, zlib_header);
  if (!idat.Put(zlib_header, 2)) return false;
  std::uint32_t adler = 1;
  // Every row filtered Up (each byte less the one above it; above the first row, zero), and
  // the one row of an image of one row marked unfiltered, its bytes the same either way:
  // as libpng leaves out the filters that look at the row above when there is none.
  filtered[0] = image.height == 1 ? 0 : 2;
  z_stream& z = deflater.z;
  std::uint8_t* row = row_buffer.get();
  std::uint8_t* above = above_buffer.get();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows.Row(y, row);
    FilterUp(row, above, filtered.get() + 1, row_size);
    std::swap(row, above);
    adler = static_cast<std::uint32_t>(libdeflate_adler32(adler, filtered.get(), row_size + 1));
    // The row in pieces that zlib's 32-bit counts hold (one piece but for the widest rows).
    std::uint8_t* in = filtered.get();
    std::size_t left = row_size + 1;
    while (left > 0) {
      const std::size_t piece = std::min<std::size_t>(left, std::size_t{1} << 30);
      z.next_in = in;
      z.avail_in = static_cast<uInt>(piece);
      in += piece;
      left -= piece;
      const int flush = y + 1 == image.height && left == 0 ? Z_FINISH : Z_NO_FLUSH;
      int result = Z_OK;
      do {
        z.next_out = deflated;
        z.avail_out = sizeof deflated;
        result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) return false;
        if (!idat.Put(deflated, sizeof deflated - z.avail_out)) return false;
      } while (z.avail_in > 0 || z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
  }
  std::uint8_t trailer[4];
  PutBigEndian(trailer, adler);
  if (!idat.Put(trailer, 4) || !idat.End()) return false;
  return chunks->Chunk("IEND", 0);
}

}  // namespace

bool EncodePng(const PngImage& image, PngRows& rows, PngBytes& out, const PngSettings& settings) {
  out = {};
  MemoryOutput memory;
  if (!Encode(image, rows, settings, memory)) return false;
  memory.HandOver(out);
  return true;
}

FileContent::Produced EncodePngTo(const PngImage& image, PngRows& rows, FileSink& sink,
                                  const PngSettings& settings) {
  using Produced = FileContent::Produced;
  SinkOutput out(sink);
  if (Encode(image, rows, settings, out)) return Produced::Complete;
  return out.failed() ? Produced::WriteFailed : Produced::NotEncoded;
}

}  // namespace korvane
