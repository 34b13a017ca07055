#pragma once

// Readers layered over another ProjectReader: the decoding of a version-7 file and the
// inflating of a version-8 compressed section. The layouts read fields through them as
// through the file itself.

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "reading/block_prefetch.h"
#include "reading/project_reader.h"

namespace korvane {

// The most bytes one deflate stream inflates to per stored byte (a run of one byte, coded
// at the format's longest match length).
inline constexpr std::int64_t kDeflateLargestRatio = 1032;

// Version 7 stores every byte from a given offset on through a substitution table made
// from a seed: the stored byte c at file offset p stands for (D[c] - p) mod 256, D being
// the inverse of the table. Reads decode as they go; skips only move the position.
class ObfuscatedReader final : public ProjectReader {
 public:
  // Decodes the bytes of `file` at offsets `first_encoded` and later.
  ObfuscatedReader(ProjectReader& file, std::int32_t seed, std::int64_t first_encoded);

  // The substitution table E for a seed (stored byte = E[(plain + p) mod 256]); the
  // fixture builder encodes with it.
  static std::array<std::uint8_t, 256> EncodingTable(std::int32_t seed);

  std::int64_t Position() const override { return file_.Position(); }
  void Skip(std::int64_t count) override { file_.Skip(count); }
  void Read(std::uint8_t* destination, std::size_t count) override;
  bool ReadOrSkip(std::uint8_t* destination, std::size_t count) override;
  void RequireAvailable(std::int64_t count, const char* what) override {
    file_.RequireAvailable(count, what);
  }
  void NoteFieldStart(std::int64_t position) override { file_.NoteFieldStart(position); }
  std::int64_t FieldStart() const override { return file_.FieldStart(); }

 private:
  // Decodes `count` bytes read from file offset `start` on, in place.
  void Decode(std::uint8_t* destination, std::size_t count, std::int64_t start) const;

  ProjectReader& file_;
  std::int64_t first_encoded_;
  std::array<std::uint8_t, 256> decode_{};
};

// One zlib block of the reader beneath, read as a stream: its bytes are inflated as they
// are read, never the whole block at once, so memory stays at a few fixed buffers (and
// the block buffer of the largest single field) whatever the block's size. One object
// serves every block of a section in turn: Open starts the next block, Close moves the
// reader beneath past what is left of it.
//
// A stream that is damaged, or that ends before a field is complete, is a WalkFailure
// (CutShort) at the field that needed the bytes. Bytes after the last field read are not inflated.
//
// With `ahead`, the blocks after each one opened are read and inflated whole on two more
// threads (BlockPrefetch) while the walk reads this one; when the walk opens one of them and
// its stream was complete and valid, its fields are handed out from memory. The fields, the
// failures and where the walk ends are those of the stream; only the position inside such
// a block (the progress bar's, between its fields) is the share of its stored bytes that
// matches the share of its inflated bytes handed out.
class InflatingReader final : public ProjectReader {
 public:
  explicit InflatingReader(ProjectReader& outer, bool ahead = false);
  InflatingReader(const InflatingReader&) = delete;
  InflatingReader& operator=(const InflatingReader&) = delete;
  ~InflatingReader() override;

  // Reads the next block's length from the reader beneath and starts inflating it.
  void Open();
  // Leaves the reader beneath after the current block, the rest of it unread.
  void Close();

  // The position in the project file up to which the block's compressed bytes have been
  // inflated: what the progress bar shows, and where a walk that stops inside the block
  // says it stopped. The fields handed out so far lie in what those bytes inflated to; the
  // reader inflates ahead of them by at most one piece of output (64 KiB), so the field
  // being read begins at most that far back in the inflated data.
  std::int64_t Position() const override {
    if (whole_.offset >= 0) return WholePosition();
    return outer_.Position() - static_cast<std::int64_t>(stream_.avail_in);
  }
  void Skip(std::int64_t count) override;
  void Read(std::uint8_t* destination, std::size_t count) override;
  // Inflates exactly as Skip(count) would (through the same buffer, piece by piece), so
  // the stream, the reader beneath and any failure stand as after the skip. Always true.
  bool ReadOrSkip(std::uint8_t* destination, std::size_t count) override;
  // Fields after the last one a walk needs, which it once left unread: `count` bytes when
  // the block holds them (true); false when it is damaged or ends first, and then the
  // block is fit only for Close.
  bool TryRead(std::uint8_t* destination, std::size_t count);
  // A deflate stream cannot inflate to more than 1032 times its size, so a length beyond
  // that of what is left of the block is refused before memory is obtained for it.
  void RequireAvailable(std::int64_t count, const char* what) override;
  void NoteFieldStart(std::int64_t position) override { outer_.NoteFieldStart(position); }
  std::int64_t FieldStart() const override { return outer_.FieldStart(); }
  bool Inflates() const override { return true; }
  // Grows the block buffer as the bytes arrive (16 MiB at a time), so a hostile length
  // costs at most what the stream really holds, plus one step.
  void ReadBlockOfLength(BlockBuffer& block, std::int32_t length) override;

 private:
  // Inflates into [destination, destination + capacity); returns the bytes produced,
  // at least one; CutShort when the stream is damaged or ends first.
  std::size_t Inflate(std::uint8_t* destination, std::size_t capacity);

  // Whole-block reading: the block in `whole_` (offset -1 when the stream is read instead),
  // `handed_` of its inflated bytes handed out so far.
  std::int64_t WholePosition() const;
  void Hand(std::uint8_t* destination, std::size_t count);

  ProjectReader& outer_;
  std::unique_ptr<BlockPrefetch> prefetch_;
  PrefetchedBlock whole_;
  std::size_t handed_ = 0;
  z_stream stream_{};
  bool initialised_ = false;
  std::int64_t compressed_left_ = 0;  // bytes of the block not yet taken from beneath
  bool ended_ = false;                // the stream reached its end

  static constexpr std::size_t kPiece = 64 * 1024;  // inflated bytes held for small fields
  // Compressed bytes taken from beneath at a time: large pieces cost few reads of the file.
  static constexpr std::size_t kInputPiece = 256 * 1024;
  std::unique_ptr<std::uint8_t[]> input_;
  std::unique_ptr<std::uint8_t[]> output_;
  std::size_t output_start_ = 0;  // inflated bytes not yet handed out: [start, end)
  std::size_t output_end_ = 0;
};

}  // namespace korvane
