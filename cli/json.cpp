#include "json.h"

#include <nlohmann/json.hpp>

#include "terminal_text.h"

namespace korvane::cli {
namespace {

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
