#include "gallery/page_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvane::gallery {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
  if (code > 0x10FFFF) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Code page 1252 from 0x80 to 0x9F; 0 where it assigns nothing. From 0xA0 on it is Latin-1.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The destinations whose text is no part of what the document shows.
bool SkippedDestination(std::string_view word) {
  static constexpr std::string_view kSkipped[] = {
      "fonttbl",   "colortbl",   "stylesheet", "info",       "pict",          "object",
      "header",    "footer",     "headerl",    "headerr",    "headerf",       "footerl",
      "footerr",   "footerf",    "footnote",   "fldinst",    "themedata",     "datastore",
      "listtable", "listoverridetable",        "rsidtbl",    "generator",     "xmlnstbl",
      "filetbl",   "revtbl",     "pgdsctbl",   "latentstyles", "colorschememapping",
      "mmathPr",   "bkmkstart",  "bkmkend",    "annotation", "atnid",         "atnauthor",
      "comment",   "private",    "nonshppict", "userprops",  "docvar"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// The document's text as it is made: bytes of the code page are held until a character of
// another kind comes, then decoded together (UTF-8 needs a whole sequence).
class PlainText {
 public:
  PlainText(NameEncoding fallback, std::size_t limit) : fallback_(fallback), limit_(limit) {}

  void CodePage(long page) { page_ = page; }
  bool full() const { return full_; }

  void Byte(unsigned char byte) {
    if (full_) return;
    if (byte < 0x20 || byte == 0x7F) {  // a control byte shows nothing (a NUL after the end)
      if (byte != '\t') return;
    }
    if (byte < 0x80) {
      Flush();
      Put(std::string_view(reinterpret_cast<const char*>(&byte), 1));
      return;
    }
    bytes_ += static_cast<char>(byte);
    // A long run of such bytes is decoded as it goes, not held: in UTF-8 up to the start
    // of the last sequence, which may go on.
    if (bytes_.size() >= kHeldBytes) {
      std::size_t keep = 0;
      if (page_ == 65001 || (page_ != 1250 && page_ != 1252 && fallback_ == NameEncoding::Utf8)) {
        std::size_t lead = bytes_.size() - 1;
        while (lead > 0 && bytes_.size() - lead < 4 &&
               (static_cast<unsigned char>(bytes_[lead]) & 0xC0) == 0x80) {
          --lead;
        }
        keep = bytes_.size() - lead;
      }
      std::string tail = bytes_.substr(bytes_.size() - keep);
      bytes_.resize(bytes_.size() - keep);
      Flush();
      bytes_ = std::move(tail);
    }
  }
  void Character(std::uint32_t code) {
    if (full_) return;
    Flush();
    std::string text;
    AppendUtf8(text, code);
    Put(text);
  }
  void Text(std::string_view text) {
    if (full_) return;
    Flush();
    Put(text);
  }

  std::string Finish(bool* cut) {
    Flush();
    if (cut) *cut = full_;
    // Leading and trailing blank lines (and spaces) go; the text between stays as it is.
    const std::size_t first = text_.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    std::size_t start = text_.rfind('\n', first);
    start = start == std::string::npos ? 0 : start + 1;
    const std::size_t last = text_.find_last_not_of(" \t\r\n");
    return text_.substr(start, last + 1 - start);
  }

 private:
  void Flush() {
    if (bytes_.empty()) return;
    std::string decoded;
    if (page_ == 1252) {
      for (const char c : bytes_) {
        const auto b = static_cast<unsigned char>(c);
        const std::uint32_t code = b >= 0xA0 ? b : kCp1252High[b - 0x80];
        if (code == 0) {
          decoded += kReplacement;
        } else {
          AppendUtf8(decoded, code);
        }
      }
    } else {
      NameEncoding encoding = fallback_;
      if (page_ == 1250) encoding = NameEncoding::Cp1250;
      if (page_ == 65001) encoding = NameEncoding::Utf8;
      decoded = DecodeName(bytes_, encoding);
    }
    bytes_.clear();
    Put(decoded);
  }

  void Put(std::string_view text) {
    if (text.size() > limit_ - text_.size()) {
      // Cut at a character's start, never inside its UTF-8 sequence.
      std::size_t keep = limit_ - text_.size();
      while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
      text_.append(text.substr(0, keep));
      full_ = true;
      return;
    }
    text_.append(text);
  }

  static constexpr std::size_t kHeldBytes = 4096;

  NameEncoding fallback_;
  std::size_t limit_;
  long page_ = 0;  // 0: none named
  std::string bytes_;
  std::string text_;
  bool full_ = false;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t': case '\n': case '\r': out += c; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += kReplacement;
        } else {
          out += c;
        }
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

void AppendPathPart(std::string& out, std::string_view part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : part) {
    const auto b = static_cast<unsigned char>(c);
    if (Unreserved(b)) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
}

std::string RelativeLink(std::string_view folder, std::string_view file) {
  std::string link;
  if (!folder.empty()) {
    AppendPathPart(link, folder);
    link += '/';
  }
  AppendPathPart(link, file);
  return link;
}

std::string RtfPlainText(std::string_view rtf, NameEncoding fallback, std::size_t limit,
                         bool* cut) {
  struct Group {
    bool skip = false;    // inside a destination whose text is not shown
    long fallbacks = 1;   // \ucN: the characters after \uN that stand in for it
  };
  std::vector<Group> groups;
  Group group;
  long to_skip = 0;  // fallback characters of the last \uN still to pass over
  PlainText text(fallback, limit);
  // At most this deep: a hostile document of nothing but '{' costs no more than this.
  constexpr std::size_t kDeepest = 4096;

  std::size_t i = 0;
  const std::size_t n = rtf.size();
  while (i < n && !text.full()) {
    const char c = rtf[i];
    if (c == '{') {
      if (groups.size() < kDeepest) groups.push_back(group);
      to_skip = 0;
      ++i;
      continue;
    }
    if (c == '}') {
      if (!groups.empty()) {
        group = groups.back();
        groups.pop_back();
      }
      to_skip = 0;
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      if (to_skip > 0) {
        --to_skip;
      } else if (!group.skip) {
        text.Byte(static_cast<unsigned char>(c));
      }
      continue;
    }
    // A control word or symbol.
    if (i + 1 >= n) break;
    const char next = rtf[i + 1];
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
      std::size_t j = i + 1;
      while (j < n && ((rtf[j] >= 'a' && rtf[j] <= 'z') || (rtf[j] >= 'A' && rtf[j] <= 'Z'))) ++j;
      const std::string_view word = rtf.substr(i + 1, j - i - 1);
      bool has_parameter = false;
      bool negative = false;
      long parameter = 0;
      if (j < n && rtf[j] == '-') {
        negative = true;
        ++j;
      }
      while (j < n && rtf[j] >= '0' && rtf[j] <= '9') {
        has_parameter = true;
        if (parameter < 100000000) parameter = parameter * 10 + (rtf[j] - '0');
        ++j;
      }
      if (negative) parameter = -parameter;
      if (j < n && rtf[j] == ' ') ++j;  // the delimiter belongs to the word
      i = j;
      if (word == "bin") {
        // Binary data of `parameter` bytes follows: never text.
        const auto count = static_cast<std::size_t>(has_parameter && parameter > 0 ? parameter : 0);
        i += std::min(count, n - i);
        continue;
      }
      if (SkippedDestination(word)) {
        group.skip = true;
        continue;
      }
      if (word == "uc") {
        group.fallbacks = has_parameter && parameter >= 0 ? parameter : 1;
        continue;
      }
      if (word == "ansicpg") {
        text.CodePage(parameter);
        continue;
      }
      if (word == "u" && has_parameter) {
        if (!group.skip) text.Character(static_cast<std::uint32_t>(parameter < 0 ? parameter + 65536 : parameter));
        to_skip = group.fallbacks;
        continue;
      }
      if (group.skip) continue;
      to_skip = 0;
      if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
        text.Text("\n");
      } else if (word == "tab" || word == "cell") {
        text.Text("\t");
      } else if (word == "emdash") {
        text.Text("\xE2\x80\x94");
      } else if (word == "endash") {
        text.Text("\xE2\x80\x93");
      } else if (word == "bullet") {
        text.Text("\xE2\x80\xA2");
      } else if (word == "lquote") {
        text.Text("\xE2\x80\x98");
      } else if (word == "rquote") {
        text.Text("\xE2\x80\x99");
      } else if (word == "ldblquote") {
        text.Text("\xE2\x80\x9C");
      } else if (word == "rdblquote") {
        text.Text("\xE2\x80\x9D");
      }
      continue;
    }
    i += 2;
    switch (next) {
      case '\'': {
        const int high = i < n ? HexDigit(rtf[i]) : -1;
        const int low = i + 1 < n ? HexDigit(rtf[i + 1]) : -1;
        if (high < 0 || low < 0) break;
        i += 2;
        if (to_skip > 0) {
          --to_skip;
        } else if (!group.skip) {
          text.Byte(static_cast<unsigned char>(high * 16 + low));
        }
        break;
      }
      case '*': group.skip = true; break;
      case '\\': case '{': case '}':
        if (to_skip > 0) {
          --to_skip;
        } else if (!group.skip) {
          text.Byte(static_cast<unsigned char>(next));
        }
        break;
      case '~': if (!group.skip) text.Text("\xC2\xA0"); break;
      case '_': if (!group.skip) text.Text("\xE2\x80\x91"); break;
      case '\r': case '\n': if (!group.skip) text.Text("\n"); break;
      default: break;  // \- (an optional hyphen), \| and the rest: nothing shown
    }
  }
  return text.Finish(cut);
}

}  // namespace korvane::gallery
