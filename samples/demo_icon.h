#pragma once

// The demo project's game icon, drawn in code at any size.

#include "canvas.h"

namespace korvane::samples {

// A gold star on a blue disc, on a transparent ground: `size` x `size` pixels.
Canvas GameIcon(int size);

}  // namespace korvane::samples
