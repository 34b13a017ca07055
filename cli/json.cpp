#include "json.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace korvane::cli {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  std::uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return length;
}

// `text` with each byte that does not begin a well-formed sequence replaced by U+FFFD on
// its own. The event stream has always counted one replacement per such byte; the
// library's own replacement takes a cut-off sequence as one.
std::string WellFormed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace

// The library writes the string; three escapes of the event stream differ from its own and
// are kept: backspace and form feed as \u0008 and \u000c rather than \b and \f, and DEL
// (which JSON lets stand) as \u007f, so that no control character reaches a terminal.
std::string JsonString(std::string_view text) {
  const std::string dumped = nlohmann::json(WellFormed(text)).dump(-1, ' ', false);
  std::string out;
  out.reserve(dumped.size());
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const char c = dumped[i];
    if (c == '\x7F') {
      out += "\\u007f";
    } else if (c == '\\') {
      const char escaped = dumped[++i];  // the dump never ends on a lone backslash
      if (escaped == 'b') {
        out += "\\u0008";
      } else if (escaped == 'f') {
        out += "\\u000c";
      } else {
        out += '\\';
        out += escaped;
      }
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace korvane::cli
