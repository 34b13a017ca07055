// TerminalText and TerminalJson: what a project's text becomes on a terminal, character by
// character, and what passes untouched.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "terminal_text.h"

namespace korvane::cli {
namespace {

// One input and what each function must make of it. The texts are std::string because
// other_c0_and_del starts with a zero byte, where a const char* would end.
struct ShownCase {
  const char* label;
  std::string text;
  std::string terminal;  // TerminalText
  std::string json;      // TerminalJson of the text as a JSON string's content
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.label; }

const ShownCase kCases[] = {
    {"plain", "spr_hero 0", "spr_hero 0", "spr_hero 0"},
    {"polish_letters_and_backslash", "żółw\\ą", "żółw\\ą", "żółw\\ą"},
    {"clear_screen", "a\x1b[2Jb", "a\\x1b[2Jb", "a\x1b[2Jb"},
    {"osc8_link", "\x1b]8;;http://x\x1b\\y\x1b]8;;\x07",
     "\\x1b]8;;http://x\\x1b\\y\\x1b]8;;\\a", "\x1b]8;;http://x\x1b\\y\x1b]8;;\x07"},
    {"bel_cr_tab_newline", "a\x07\rb\t\nc\x0b\x0c\x08", "a\\a\\rb\\t\\nc\\v\\f\\b",
     "a\x07\rb\t\nc\x0b\x0c\x08"},
    {"other_c0_and_del", std::string("\x00\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f",
     std::string("\x00\x01\x1f", 3) + "\\u007f"},
    {"c1_controls", "\xc2\x9b" "2J\xc2\x85\xc2\x80", "\\u009b2J\\u0085\\u0080",
     "\\u009b2J\\u0085\\u0080"},
    {"bidirectional", "abc\xe2\x80\xae" "cba\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
     "abc\\u202ecba\\u2066x\\u2069\\u200f\\u061c", "abc\\u202ecba\\u2066x\\u2069\\u200f\\u061c"},
    {"line_separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029", "a\\u2028b\\u2029"},
    {"letters_beside_them_pass", "\xc2\xa0\xe2\x80\xad\xe2\x80\xa7\xe2\x80\xaf",
     "\xc2\xa0\\u202d\xe2\x80\xa7\xe2\x80\xaf", "\xc2\xa0\\u202d\xe2\x80\xa7\xe2\x80\xaf"},
    {"not_utf8", "a\xc5" "b\xff\xc2", "a\\xc5b\\xff\\xc2", "a\xc5" "b\xff\xc2"},
    {"overlong_and_surrogate", "\xc0\x80\xe0\x80\x80\xed\xa0\x80",
     "\\xc0\\x80\\xe0\\x80\\x80\\xed\\xa0\\x80", "\xc0\x80\xe0\x80\x80\xed\xa0\x80"},
    {"four_bytes_pass", "\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82"},
};

class TerminalShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(TerminalShown, EscapesWhatWouldActOnTheTerminal) {
  EXPECT_EQ(TerminalText(GetParam().text), GetParam().terminal);
  EXPECT_EQ(TerminalJson(GetParam().text), GetParam().json);
}

// What TerminalJson makes of a JSON text still reads as the same document, and holds no
// byte that a terminal acts on.
TEST_P(TerminalShown, JsonStaysTheSameDocument) {
  const nlohmann::json document = {{"text", GetParam().text}};
  std::string dumped;
  try {
    // dump() throws on invalid UTF-8, so not_utf8 and overlong_and_surrogate are skipped here. It
    // escapes C0 itself but writes DEL, C1 and bidirectional characters raw, which leaves those to
    // TerminalJson.
    dumped = document.dump();
  } catch (const nlohmann::json::exception&) {
    GTEST_SKIP() << "not UTF-8: never in a JSON text";
  }
  const std::string shown = TerminalJson(dumped);
  EXPECT_EQ(nlohmann::json::parse(shown), document);
  // TerminalText passes backslashes unchanged, so equal output means it found nothing left to
  // escape.
  EXPECT_EQ(TerminalText(shown), shown) << "a character that acts on a terminal is left";
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalShown, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvane::cli
