#include "terminal_text.h"

#include <unistd.h>

#include <cstdint>

namespace korvane::cli {
namespace {

// Whether code point `code` acts on a terminal rather than being shown: the C0 controls,
// DEL, the C1 controls, the bidirectional formatting characters (marks, embeddings,
// overrides, isolates) and the line and paragraph separators.
bool Acts(std::uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
         code == 0x200F || (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::uint32_t CodePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(sequence[k]); };
  if (sequence.size() == 1) return byte(0);
  std::uint32_t code = byte(0) & (0x7F >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k) code = code << 6 | (byte(k) & 0x3F);
  return code;
}

constexpr char kHex[] = "0123456789abcdef";

// Hands `text` to `put` in pieces: runs of what passes as it is, and one escape for each
// character or byte that does not. `json`: escapes as JSON writes them (\u00XX), for the
// characters JSON lets stand; bytes that are not UTF-8 and the controls below 0x20 (which
// JSON text never holds raw) then pass.
template <typename Put>
bool Escape(std::string_view text, bool json, Put put) {
  std::size_t run = 0;  // where the current run of plain text begins
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : Utf8SequenceLength(text, i);
    char escape[8];
    std::size_t escape_length = 0;
    if (length == 0) {  // not UTF-8
      if (!json) {
        escape_length = 4;
        escape[0] = '\\', escape[1] = 'x', escape[2] = kHex[lead >> 4], escape[3] = kHex[lead & 15];
      }
    } else if (const std::uint32_t code = CodePoint(text.substr(i, length)); Acts(code)) {
      static constexpr char kNamed[] = "abtnvfr";  // 0x07 to 0x0D
      if (json && code < 0x20) {
        // Never raw in a JSON text; left as it is.
      } else if (code >= 0x07 && code <= 0x0D) {
        escape_length = 2;
        escape[0] = '\\', escape[1] = kNamed[code - 0x07];
      } else if (code < 0x80 && !json) {
        escape_length = 4;
        escape[0] = '\\', escape[1] = 'x', escape[2] = kHex[code >> 4], escape[3] = kHex[code & 15];
      } else {
        escape_length = 6;
        escape[0] = '\\', escape[1] = 'u';
        for (int k = 0; k < 4; ++k) escape[2 + k] = kHex[(code >> (12 - 4 * k)) & 15];
      }
    }
    const std::size_t step = length == 0 ? 1 : length;
    if (escape_length > 0) {
      if (i > run && !put(text.substr(run, i - run))) return false;
      if (!put(std::string_view(escape, escape_length))) return false;
      run = i + step;
    }
    i += step;
  }
  return run >= text.size() || put(text.substr(run));
}

}  // namespace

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

std::string TerminalText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  Escape(text, false, [&shown](std::string_view piece) {
    shown.append(piece);
    return true;
  });
  return shown;
}

std::string TerminalJson(std::string_view json) {
  std::string shown;
  shown.reserve(json.size());
  Escape(json, true, [&shown](std::string_view piece) {
    shown.append(piece);
    return true;
  });
  return shown;
}

bool IsTerminal(std::FILE* stream) {
  static const bool out = ::isatty(STDOUT_FILENO) == 1;
  static const bool err = ::isatty(STDERR_FILENO) == 1;
  if (stream == stdout) return out;
  if (stream == stderr) return err;
  return ::isatty(::fileno(stream)) == 1;
}

bool PutShown(std::FILE* stream, std::string_view text) {
  if (!IsTerminal(stream)) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return Escape(text, false, [stream](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
  });
}

bool PutJson(std::FILE* stream, std::string_view json) {
  if (!IsTerminal(stream)) return std::fwrite(json.data(), 1, json.size(), stream) == json.size();
  return Escape(json, true, [stream](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
  });
}

std::string ShownOn(std::FILE* stream, std::string_view text) {
  return IsTerminal(stream) ? TerminalText(text) : std::string(text);
}

}  // namespace korvane::cli
