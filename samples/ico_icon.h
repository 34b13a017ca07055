#pragma once

// Windows icon files: several sizes of one picture in a single .ico.

#include <vector>

#include "canvas.h"
#include "little_endian.h"

namespace korvane::samples {

// An .ico holding one 32-bit BGRA image per canvas (square, 1 to 256 pixels a side), each
// with its AND mask set where the pixel is fully transparent, for readers that ignore alpha.
std::string EncodeIco(const std::vector<Canvas>& images);

}  // namespace korvane::samples
