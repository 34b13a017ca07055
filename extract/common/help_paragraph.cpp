/*
 * Fills each line greedily, holding it back until the next word no longer fits or the words end.
 */
#include "common/help_paragraph.h"

namespace korvane {

std::string HelpParagraph(std::string_view lead, std::string_view words, std::size_t indent,
                          std::size_t width) {
  std::string text;
  std::string line(lead);
  bool line_has_word = false;
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    words = space == std::string_view::npos ? std::string_view{} : words.substr(space + 1);
    if (word.empty()) continue;
    // The 1 is the joining space: 70 bytes and a 9-byte word make 80, which fits a width of 80.
    // The flag keeps a bare lead or indent from being flushed.
    if (line_has_word && line.size() + 1 + word.size() > width) {
      text += line;
      text += '\n';
      line.assign(indent, ' ');
      line_has_word = false;
    }
    if (line_has_word) line += ' ';
    line += word;
    line_has_word = true;
  }
  if (line_has_word) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace korvane
