#include <gtest/gtest.h>

#include <string>

#include "resource_output.h"

namespace korvane {
namespace {

bool Kept(int byte) {
  return byte == '.' || (byte >= '0' && byte <= '9') ||
         (byte >= 'A' && byte <= '~' && byte != '\\');
}

TEST(SafeFileName, EveryByteValueIsKeptOrBecomesUnderscore) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string safe = SafeFileName(one);
    ASSERT_EQ(safe.size(), 1u) << byte;
    EXPECT_EQ(safe[0], Kept(byte) ? static_cast<char>(byte) : '_') << "byte " << byte;
  }
}

TEST(SafeFileName, WholeNames) {
  const struct {
    std::string name, safe;
  } cases[] = {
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
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace korvane
