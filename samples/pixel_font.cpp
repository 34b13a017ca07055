#include "pixel_font.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace korvane::samples {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// The glyphs drawn side by side, each kGlyphWidth columns wide with one blank column
// between them, in the order of kCharacters; '#' is a painted pixel.
constexpr std::string_view kCharacters = "ADEGIKLMNORV.";
constexpr std::array<std::string_view, kGlyphHeight> kSheet = {
    ".###. ####. ##### .###. .###. #...# #.... #...# #...# .###. ####. #...# .....",
    "#...# #...# #.... #...# ..#.. #..#. #.... ##.## ##..# #...# #...# #...# .....",
    "#...# #...# #.... #.... ..#.. #.#.. #.... #.#.# #.#.# #...# #...# #...# .....",
    "##### #...# ####. #.### ..#.. ##... #.... #.#.# #..## #...# ####. #...# .....",
    "#...# #...# #.... #...# ..#.. #.#.. #.... #...# #...# #...# #.#.. #...# .....",
    "#...# #...# #.... #...# ..#.. #..#. #.... #...# #...# #...# #..#. .#.#. .##..",
    "#...# ####. ##### .###. .###. #...# ##### #...# #...# .###. #...# ..#.. .##..",
};
static_assert(std::ranges::all_of(kSheet, [](std::string_view row) {
  return row.size() == kCharacters.size() * (kGlyphWidth + 1) - 1;
}));

// Whether the pixel at `row`, `column` of the glyph of kCharacters[glyph] is painted.
bool Painted(std::size_t glyph, int row, int column) {
  return kSheet[row][glyph * (kGlyphWidth + 1) + column] == '#';
}

}  // namespace

int TextWidth(std::string_view text, int scale) {
  if (text.empty()) return 0;
  return (static_cast<int>(text.size()) * (kGlyphWidth + 1) - 1) * scale;
}

void DrawText(Canvas& canvas, int x, int y, std::string_view text, int scale, Rgba color) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t glyph = kCharacters.find(text[i]);
    if (glyph == std::string_view::npos) continue;
    const int left = x + static_cast<int>(i) * (kGlyphWidth + 1) * scale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (Painted(glyph, row, column)) {
          canvas.FillRect(left + column * scale, y + row * scale, scale, scale, color);
        }
      }
    }
  }
}

}  // namespace korvane::samples
