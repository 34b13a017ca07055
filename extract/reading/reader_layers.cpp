#include "reading/reader_layers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <new>

namespace korvane {

std::array<std::uint8_t, 256> ObfuscatedReader::EncodingTable(std::int32_t seed) {
  std::array<std::uint8_t, 256> table{};
  for (int k = 0; k < 256; ++k) table[k] = static_cast<std::uint8_t>(k);
  // The seed is an int32 in the file; negative seeds are taken as their unsigned value so
  // that both steps stay non-negative.
  const std::uint32_t value = static_cast<std::uint32_t>(seed);
  const std::uint64_t a = 6 + value % 250;
  const std::uint64_t b = value / 250;
  for (std::uint64_t i = 1; i <= 10000; ++i) {
    const std::size_t j = 1 + static_cast<std::size_t>((i * a + b) % 254);
    std::swap(table[j], table[j + 1]);
  }
  return table;
}

ObfuscatedReader::ObfuscatedReader(ProjectReader& file, std::int32_t seed,
                                   std::int64_t first_encoded)
    : file_(file), first_encoded_(first_encoded) {
  const auto encode = EncodingTable(seed);
  for (int k = 0; k < 256; ++k) decode_[encode[k]] = static_cast<std::uint8_t>(k);
}

void ObfuscatedReader::Read(std::uint8_t* destination, std::size_t count) {
  const std::int64_t start = file_.Position();
  file_.Read(destination, count);
  Decode(destination, count, start);
}

void ObfuscatedReader::Decode(std::uint8_t* destination, std::size_t count,
                              std::int64_t start) const {
  // Only the low byte of the offset matters to the decoding.
  std::size_t i = 0;
  if (start < first_encoded_) {
    i = static_cast<std::size_t>(std::min<std::int64_t>(first_encoded_ - start, count));
  }
  auto offset = static_cast<std::uint8_t>(start + static_cast<std::int64_t>(i));
  for (; i < count; ++i, ++offset) {
    destination[i] = static_cast<std::uint8_t>(decode_[destination[i]] - offset);
  }
}

bool ObfuscatedReader::ReadOrSkip(std::uint8_t* destination, std::size_t count) {
  const std::int64_t start = file_.Position();
  if (!file_.ReadOrSkip(destination, count)) return false;
  Decode(destination, count, start);
  return true;
}

InflatingReader::InflatingReader(ProjectReader& outer, bool ahead)
    : outer_(outer),
      prefetch_(ahead ? std::make_unique<BlockPrefetch>(outer) : nullptr),
      input_(std::make_unique_for_overwrite<std::uint8_t[]>(kInputPiece)),
      output_(std::make_unique_for_overwrite<std::uint8_t[]>(kPiece)) {}

InflatingReader::~InflatingReader() {
  if (initialised_) inflateEnd(&stream_);
}

void InflatingReader::Open() {
  const std::int32_t length = outer_.ReadLength();
  outer_.RequireAvailable(length, "a compressed block");
  compressed_left_ = length;
  ended_ = false;
  output_start_ = output_end_ = 0;
  stream_.next_in = input_.get();
  stream_.avail_in = 0;
  whole_.offset = -1;
  handed_ = 0;
  if (prefetch_) {
    // The block read ahead when the one before opened, if it is this one; then the next.
    const std::int64_t start = outer_.Position();
    const bool taken = prefetch_->Take(start, length, whole_);
    prefetch_->Ask(start + length);
    if (taken) return;
    whole_.offset = -1;
  }
  if (!initialised_) {
    if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
    initialised_ = true;
  } else if (inflateReset(&stream_) != Z_OK) {
    throw CutShortHere("the inflater could not be reset");
  }
}

void InflatingReader::Close() {
  // What zlib was handed but did not use belongs to the block too: it was read already.
  outer_.Skip(compressed_left_);
  compressed_left_ = 0;
  stream_.avail_in = 0;
  output_start_ = output_end_ = 0;
  ended_ = true;
  whole_.offset = -1;
}

std::int64_t InflatingReader::WholePosition() const {
  // At the end of what it inflates to, the stream has taken `consumed` bytes, as zlib's
  // has; before, the same share of them as of the inflated bytes.
  const auto consumed = static_cast<std::int64_t>(whole_.consumed);
  if (handed_ >= whole_.size) return whole_.offset + consumed;
  return whole_.offset +
         consumed * static_cast<std::int64_t>(handed_) / static_cast<std::int64_t>(whole_.size);
}

void InflatingReader::Hand(std::uint8_t* destination, std::size_t count) {
  const std::size_t n = std::min(count, whole_.size - handed_);
  if (destination != nullptr && n > 0) std::memcpy(destination, whole_.data.get() + handed_, n);
  handed_ += n;
  if (n < count) throw CutShortHere("a compressed block ends inside a field");
}

std::size_t InflatingReader::Inflate(std::uint8_t* destination, std::size_t capacity) {
  for (;;) {
    if (ended_) throw CutShortHere("a compressed block ends inside a field");
    if (stream_.avail_in == 0 && compressed_left_ > 0) {
      const auto n =
          static_cast<std::size_t>(std::min<std::int64_t>(compressed_left_, kInputPiece));
      outer_.Read(input_.get(), n);
      compressed_left_ -= static_cast<std::int64_t>(n);
      stream_.next_in = input_.get();
      stream_.avail_in = static_cast<uInt>(n);
    }
    const uInt input_before = stream_.avail_in;
    stream_.next_out = destination;
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, 1u << 30));
    const int status = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t produced = static_cast<std::size_t>(stream_.next_out - destination);
    if (status == Z_STREAM_END) {
      ended_ = true;
    } else if (status == Z_BUF_ERROR) {
      // No progress was possible: the block's bytes are all used up.
      if (input_before > 0 || compressed_left_ > 0) throw CutShortHere("a compressed block stalled");
      throw CutShortHere("a compressed block is cut short");
    } else if (status != Z_OK) {
      throw CutShortHere("a compressed block is damaged");
    }
    if (produced > 0) return produced;
  }
}

void InflatingReader::Read(std::uint8_t* destination, std::size_t count) {
  if (whole_.offset >= 0) return Hand(destination, count);
  while (count > 0) {
    if (output_start_ < output_end_) {
      const std::size_t n = std::min(count, output_end_ - output_start_);
      std::memcpy(destination, output_.get() + output_start_, n);
      output_start_ += n;
      destination += n;
      count -= n;
    } else if (count >= kPiece) {
      // Large fields inflate straight into their destination.
      const std::size_t n = Inflate(destination, count);
      destination += n;
      count -= n;
    } else {
      output_start_ = 0;
      output_end_ = Inflate(output_.get(), kPiece);
    }
  }
}

void InflatingReader::Skip(std::int64_t count) {
  if (count < 0) {
    throw WalkFailure(WalkFailureKind::Damaged, "a skip backwards in a compressed block",
                      FieldStart());
  }
  if (whole_.offset >= 0) {
    const auto left = static_cast<std::int64_t>(whole_.size - handed_);
    return Hand(nullptr, static_cast<std::size_t>(std::min(count, left + 1)));
  }
  while (count > 0) {
    if (output_start_ == output_end_) {
      output_start_ = 0;
      output_end_ = Inflate(output_.get(), kPiece);
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(output_end_ - output_start_)));
    output_start_ += n;
    count -= static_cast<std::int64_t>(n);
  }
}

bool InflatingReader::ReadOrSkip(std::uint8_t* destination, std::size_t count) {
  if (whole_.offset >= 0) {
    Hand(destination, count);
    return true;
  }
  while (count > 0) {
    if (output_start_ == output_end_) {
      output_start_ = 0;
      output_end_ = Inflate(output_.get(), kPiece);
    }
    const std::size_t n = std::min(count, output_end_ - output_start_);
    std::memcpy(destination, output_.get() + output_start_, n);
    output_start_ += n;
    destination += n;
    count -= n;
  }
  return true;
}

bool InflatingReader::TryRead(std::uint8_t* destination, std::size_t count) {
  try {
    return ReadOrSkip(destination, count);
  } catch (const WalkFailure& failure) {
    if (failure.kind() != WalkFailureKind::CutShort) throw;
    return false;
  }
}

void InflatingReader::RequireAvailable(std::int64_t count, const char* what) {
  // The most the block can still hand out: exactly what is left of a block inflated whole
  // or of an ended stream, else what the stored bytes left could inflate to at most.
  const std::int64_t buffered = static_cast<std::int64_t>(output_end_ - output_start_);
  const std::int64_t compressed = compressed_left_ + static_cast<std::int64_t>(stream_.avail_in);
  const std::int64_t most =
      whole_.offset >= 0 ? static_cast<std::int64_t>(whole_.size - handed_)
      : ended_           ? buffered
                         : buffered + compressed * kDeflateLargestRatio + std::int64_t{kPiece};
  if (count > most) {
    throw CutShortHere(std::string("a compressed block is too short to hold ") + what + " of " +
                       std::to_string(count) + " bytes");
  }
}

void InflatingReader::ReadBlockOfLength(BlockBuffer& block, std::int32_t length) {
  constexpr std::size_t kStep = std::size_t{16} << 20;
  RequireAvailable(length, "a block");
  const auto total = static_cast<std::size_t>(length);
  try {
    block.Resize(std::min(total, kStep));
  } catch (const std::bad_alloc&) {
    throw NoMemoryFor("a block", length);
  }
  std::size_t done = 0;
  while (done < total) {
    if (done == block.size()) {
      try {
        block.Extend(std::min(total, done + kStep));
      } catch (const std::bad_alloc&) {
        throw NoMemoryFor("a block", length);
      }
    }
    const std::size_t n = block.size() - done;
    Read(block.data() + done, n);
    done += n;
  }
}

}  // namespace korvane
