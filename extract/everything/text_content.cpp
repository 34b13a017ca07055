#include "everything/text_content.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

namespace korvane {
namespace {

constexpr std::size_t kPiece = 65536;

}  // namespace

bool DecodeInPieces(std::string_view bytes, NameEncoding encoding,
                    const std::function<bool(std::string_view)>& put) {
  while (!bytes.empty()) {
    std::size_t end = std::min(bytes.size(), kPiece);
    if (encoding == NameEncoding::Utf8 && end < bytes.size()) {
      // Back to the start of the sequence the next byte belongs to (at most 3 bytes of it
      // can lie before); a run of more continuation bytes is ill-formed either way.
      std::size_t back = end;
      for (int steps = 0; steps < 3 && back > 1; ++steps) {
        if ((static_cast<unsigned char>(bytes[back]) & 0xC0) != 0x80) break;
        --back;
      }
      if ((static_cast<unsigned char>(bytes[back]) & 0xC0) != 0x80) end = back;
    }
    if (!put(DecodeName(bytes.substr(0, end), encoding))) return false;
    bytes.remove_prefix(end);
  }
  return true;
}

FileContent::Produced CodeContent::Produce(FileSink& sink) const {
  const bool written = DecodeInPieces(code_, encoding_, [&](std::string_view text) {
    return sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  });
  return written ? Produced::Complete : Produced::WriteFailed;
}

FileContent::Produced BytesContent::Produce(FileSink& sink) const {
  std::string_view rest = bytes_;
  while (!rest.empty()) {
    const std::size_t now = std::min(rest.size(), kPiece);
    if (!sink.Write(reinterpret_cast<const std::uint8_t*>(rest.data()), now)) {
      return Produced::WriteFailed;
    }
    rest.remove_prefix(now);
  }
  return Produced::Complete;
}

FileContent::Produced ScratchCopy::Produce(FileSink& sink) const {
  const auto buffer = std::make_unique<std::uint8_t[]>(kPiece);
  std::uint64_t offset = 0;
  while (offset < size_) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - offset));
    const ssize_t got = ::pread(fd_, buffer.get(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Produced::WriteFailed;
    if (!sink.Write(buffer.get(), static_cast<std::size_t>(got))) return Produced::WriteFailed;
    offset += static_cast<std::uint64_t>(got);
  }
  return Produced::Complete;
}

}  // namespace korvane
