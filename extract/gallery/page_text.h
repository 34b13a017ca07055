#pragma once

// Text for the gallery page: names made safe inside HTML, file paths made into relative
// links that any name survives, and the game information's RTF as plain text.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/name_text.h"

namespace korvane::gallery {

// `text` (UTF-8) appended to `out` as HTML text or the value of a quoted attribute: '&',
// '<', '>', '"' and '\'' as references; every C0 control character other than tab, line
// feed and carriage return, and DEL, as U+FFFD (the HTML parser refuses them as text).
void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

// One part of a relative URL path: every byte other than the ASCII letters, digits and
// "-._~" as %XX, so that no byte of a name ('%', '#', '?', '/', a space, a byte of a
// letter outside ASCII) can end the part or be read as anything but itself. An empty part
// stays empty.
void AppendPathPart(std::string& out, std::string_view part);
// `folder`/`file`, each part encoded; `file` alone when `folder` is empty.
std::string RelativeLink(std::string_view folder, std::string_view file);

// The text an RTF document shows, without its formatting: paragraphs and line breaks as
// '\n', tabs as '\t', \'hh bytes decoded from the document's code page (\ansicpg: 1250,
// 1252 and 65001 are known; otherwise `fallback`), \uN characters as they are; font and
// colour tables, pictures, objects and other destinations left out. At most `limit` bytes
// of text are kept; `cut` says whether more followed. Leading and trailing blank lines are
// dropped. Any bytes give valid UTF-8.
std::string RtfPlainText(std::string_view rtf, NameEncoding fallback, std::size_t limit,
                         bool* cut = nullptr);

}  // namespace korvane::gallery
