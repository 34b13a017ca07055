#pragma once

// The help texts of korvane-cli and korvane are typed out except where a part of them comes
// from a table (the list of versions): such a paragraph is broken into lines here, as the
// typed-out ones are.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// `words` (separated by single spaces) broken into lines of at most `width` bytes: the first
// line starts with `lead`, every later one with `indent` spaces, and a word is put on the
// line as long as it still fits (one longer than a whole line stands alone on its own).
// Every line ends with a newline; no words give no lines.
std::string HelpParagraph(std::string_view lead, std::string_view words, std::size_t indent,
                          std::size_t width);

}  // namespace korvane
