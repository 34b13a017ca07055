// A help text's paragraph broken into lines (extract/common/help_paragraph.h): where the
// lines break, what starts them, and the words that cannot break.
#include "common/help_paragraph.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace korvane {
namespace {

// The lead opens the first line and uses up part of its width; later lines open with indent spaces
// instead.
struct Case {
  const char* name;
  const char* lead;
  const char* words;
  std::size_t indent;
  // Counted in bytes without the newline: "aaaa bbbb" fits in 9, while 8 moves "bbbb" to the next
  // line.
  std::size_t width;
  // Each line, the last included, ends in a newline. With no words the result is empty and even
  // the lead is dropped.
  const char* lines;
};

class HelpParagraphCase : public ::testing::TestWithParam<Case> {};

TEST_P(HelpParagraphCase, BreaksAsTheTypedOutLinesDo) {
  const Case& c = GetParam();
  EXPECT_EQ(HelpParagraph(c.lead, c.words, c.indent, c.width), c.lines);
}

// For example, with lead ">", indent 3 and width 6, ">a b c" fills all six bytes, so "d" starts a
// new line, where three spaces and "d e" make six again.
const Case kCases[] = {
    {"FitsOnTheFirstLine", "  -x  ", "one two", 4, 20, "  -x  one two\n"},
    {"ALineOfExactlyTheWidthKeepsItsLastWord", "", "aaaa bbbb", 2, 9, "aaaa bbbb\n"},
    {"OneMoreByteBreaksBeforeIt", "", "aaaa bbbb", 2, 8, "aaaa\n  bbbb\n"},
    {"ALeadCountsTowardsTheFirstLine", "ab ", "cd ef", 0, 6, "ab cd\nef\n"},
    {"LaterLinesStartWithTheIndent", ">", "a b c d e", 3, 6, ">a b c\n   d e\n"},
    {"AWordLongerThanALineStandsAlone", "", "a bbbbbbbbbb c", 2, 5, "a\n  bbbbbbbbbb\n  c\n"},
    {"ALeadWiderThanTheWidthStillTakesTheFirstWord", "  --all-versions  ", "x y", 1, 10,
     "  --all-versions  x\n y\n"},
    {"RunsOfSpacesSeparateAsOne", "", "a  b ", 0, 80, "a b\n"},
    {"NoWordsGiveNoLines", "  -x  ", "", 4, 20, ""},
    // The list of versions of korvane-cli's --all-versions, as typed out before.
    {"TheCommandLinesVersionsOption", "                 ",
     "also read the other versions of the project format: 5.0, 5.1 and 5.3 (.gmd), 7.0 and "
     "8.0 (.gmk), 8.1 (.gm81), into the same tree",
     17, 80,
     "                 also read the other versions of the project format: 5.0, 5.1\n"
     "                 and 5.3 (.gmd), 7.0 and 8.0 (.gmk), 8.1 (.gm81), into the same\n"
     "                 tree\n"},
};

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HelpParagraphCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
