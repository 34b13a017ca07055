#include "common/name_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/walk_failure.h"

namespace korvane {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One conversion descriptor of glibc's iconv, closed once.
class Converter {
 public:
  explicit Converter(const char* from) : cd_(::iconv_open("UTF-8", from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw WalkFailure(WalkFailureKind::Internal, std::string("no conversion from ") + from);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { ::iconv_close(cd_); }

  std::string Convert(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2 + 8);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buffer[4096];
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
      char* at = buffer;
      std::size_t room = sizeof buffer;
      const std::size_t done = ::iconv(cd_, &in, &in_left, &at, &room);
      out.append(buffer, static_cast<std::size_t>(at - buffer));
      if (done != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ: a byte that is no character; EINVAL: a sequence cut off by the end. Either
      // way one byte is replaced and the conversion goes on after it.
      out += kReplacement;
      ++in;
      --in_left;
      ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

NameEncoding NameEncodingOf(std::int32_t version) {
  const FormatVersion* row = FindVersion(version);
  return row != nullptr ? row->names : NameEncoding::Cp1250;
}

std::string DecodeName(std::string_view bytes, NameEncoding encoding) {
  // Names are mostly ASCII, which both encodings leave as they are.
  bool ascii = true;
  for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(bytes);
  thread_local Converter cp1250("CP1250");
  thread_local Converter utf8("UTF-8");
  return (encoding == NameEncoding::Cp1250 ? cp1250 : utf8).Convert(bytes);
}

std::size_t PieceEnd(std::string_view bytes, NameEncoding encoding) {
  std::size_t end = std::min(bytes.size(), kDecodePiece);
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
  return end;
}

bool DecodeInPieces(std::string_view bytes, NameEncoding encoding,
                    const std::function<bool(std::string_view)>& put) {
  while (!bytes.empty()) {
    const std::size_t end = PieceEnd(bytes, encoding);
    if (!put(DecodeName(bytes.substr(0, end), encoding))) return false;
    bytes.remove_prefix(end);
  }
  return true;
}

}  // namespace korvane
