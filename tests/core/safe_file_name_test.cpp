#include <gtest/gtest.h>

#include <string>

#include "writing/resource_output.h"
#include "text_cases.h"

namespace korvane {
namespace {

// What each byte value becomes, written out: '.', the digits and 0x41-0x7E except the
// backslash are kept; everything else, the separator, the space and every byte above 0x7E
// included, becomes '_'.
constexpr char kExpected[] =
    "________________"  // 0x00-0x0F
    "________________"  // 0x10-0x1F
    "______________._"  // 0x20-0x2F
    "0123456789______"  // 0x30-0x3F
    "_ABCDEFGHIJKLMNO"  // 0x40-0x4F
    "PQRSTUVWXYZ[_]^_"  // 0x50-0x5F
    "`abcdefghijklmno"  // 0x60-0x6F
    "pqrstuvwxyz{|}~_"  // 0x70-0x7F
    "________________"  // 0x80-0x8F
    "________________"  // 0x90-0x9F
    "________________"  // 0xA0-0xAF
    "________________"  // 0xB0-0xBF
    "________________"  // 0xC0-0xCF
    "________________"  // 0xD0-0xDF
    "________________"  // 0xE0-0xEF
    "________________";  // 0xF0-0xFF
static_assert(sizeof kExpected == 257);

TEST(SafeFileName, EveryByteValueBecomesWhatTheTableSays) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string safe = SafeFileName(std::string(1, static_cast<char>(byte)));
    ASSERT_EQ(safe.size(), 1u) << "byte " << byte;
    EXPECT_EQ(safe[0], kExpected[byte]) << "byte " << byte;
  }
  // All of them in one name, in order: each byte is mapped on its own, whatever surrounds it.
  std::string every_byte(256, '\0');
  for (int byte = 0; byte < 256; ++byte) every_byte[byte] = static_cast<char>(byte);
  EXPECT_EQ(SafeFileName(every_byte), std::string(kExpected, 256));
}

TEST(SafeFileName, WholeNames) {
  fixture::ExpectEachText([](const std::string& name) { return SafeFileName(name); }, {
      {"Kot 2", "Kot_2"},
      {"a/b:c.d", "a_b_c.d"},
      {"spr_hero", "spr_hero"},
      {"", ""},
      {"..", ".."},
      {"a\\b", "a_b"},
      {"x|y", "x|y"},
      {"sound-effect", "sound_effect"},
      {std::string("a\0b", 3), "a_b"},
      {"\xAF\xF3\xB3w", "___w"},  // Polish letters in code page 1250
      {"...///", "...___"},
  });
}

}  // namespace
}  // namespace korvane
