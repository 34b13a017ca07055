#include "everything/text_content.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace korvane {

void DecodingTap::Seen(const std::uint8_t* data, std::size_t count) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), count);
  if (kept_.size() < keep_most_) kept_.append(bytes.substr(0, keep_most_ - kept_.size()));
  if (seen_ < put_most_) held_.append(bytes.substr(0, static_cast<std::size_t>(put_most_ - seen_)));
  seen_ += count;
  // A piece ends where DecodeInPieces would end it on the whole, which needs one byte
  // after it.
  while (held_.size() > kDecodePiece) PutPiece();
}

void DecodingTap::Finish() {
  while (!held_.empty()) PutPiece();
}

void DecodingTap::PutPiece() {
  const std::size_t end = PieceEnd(held_, encoding_);
  put_(DecodeName(std::string_view(held_).substr(0, end), encoding_));
  held_.erase(0, end);
}

FileContent::Produced CodeContent::Produce(FileSink& sink) const {
  if (source_) return Decode(*source_, sink);
  MemorySource code(reinterpret_cast<const std::uint8_t*>(code_.data()), code_.size());
  return Decode(code, sink);
}

FileContent::Produced CodeContent::Decode(ByteSource& code, FileSink& sink) const {
  // The bytes not decoded yet: each piece ends where DecodeInPieces would end it on the
  // whole code, which needs a piece and one byte more held (or the code's last bytes).
  std::string held;
  held.reserve(static_cast<std::size_t>(
      std::min<std::int64_t>(code.left(), static_cast<std::int64_t>(2 * kDecodePiece))));
  const auto put = [&](std::size_t end) {
    const std::string text = DecodeName(std::string_view(held).substr(0, end), encoding_);
    held.erase(0, end);
    return sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  while (code.left() > 0 || !held.empty()) {
    while (held.size() <= kDecodePiece && code.left() > 0) {
      const std::size_t at = held.size();
      held.resize(at + kDecodePiece);
      const std::size_t got = code.Read(reinterpret_cast<std::uint8_t*>(held.data() + at), kDecodePiece);
      held.resize(at + got);
      if (got == 0) return Produced::SourceFailed;
    }
    if (!put(PieceEnd(held, encoding_))) return Produced::WriteFailed;
  }
  return Produced::Complete;
}

FileContent::Produced BytesContent::Produce(FileSink& sink) const {
  if (source_) {
    const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kDecodePiece);
    while (source_->left() > 0) {
      const std::size_t got = source_->Read(piece.get(), kDecodePiece);
      if (got == 0) return Produced::SourceFailed;
      if (!sink.Write(piece.get(), got)) return Produced::WriteFailed;
    }
    return Produced::Complete;
  }
  std::string_view rest = bytes_;
  while (!rest.empty()) {
    const std::size_t now = std::min(rest.size(), kDecodePiece);
    if (!sink.Write(reinterpret_cast<const std::uint8_t*>(rest.data()), now)) {
      return Produced::WriteFailed;
    }
    rest.remove_prefix(now);
  }
  return Produced::Complete;
}

std::size_t PrefixKeepingSource::Read(std::uint8_t* destination, std::size_t capacity) noexcept {
  const std::size_t got = inner_.Read(destination, capacity);
  const std::size_t keep = std::min(got, most_ - std::min(most_, kept_.size()));
  // A prefix that cannot be kept (no memory) is only shorter: the file is made all the same.
  try {
    kept_.append(reinterpret_cast<const char*>(destination), keep);
  } catch (...) {
  }
  return got;
}

FileContent::Produced ScratchCopy::Produce(FileSink& sink) const {
  const auto buffer = std::make_unique<std::uint8_t[]>(kDecodePiece);
  std::uint64_t offset = 0;
  while (offset < size_) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kDecodePiece, size_ - offset));
    const ssize_t got = ::pread(fd_, buffer.get(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Produced::WriteFailed;
    if (!sink.Write(buffer.get(), static_cast<std::size_t>(got))) return Produced::WriteFailed;
    offset += static_cast<std::uint64_t>(got);
  }
  return Produced::Complete;
}

}  // namespace korvane
