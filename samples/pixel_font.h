#pragma once

// A 5x7 capital-letter bitmap font with just the characters the demo's titles use.

#include <string_view>

#include "canvas.h"

namespace korvane::samples {

// The width in pixels of `text` drawn at `scale` (one blank column between characters).
int TextWidth(std::string_view text, int scale);

// Draws `text` with its top-left corner at (x, y), each font pixel a `scale` x `scale` square.
// Characters the font lacks are drawn as blanks.
void DrawText(Canvas& canvas, int x, int y, std::string_view text, int scale, Rgba color);

}  // namespace korvane::samples
