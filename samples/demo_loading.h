#pragma once

// The demo project's loading screen: the two loading-bar images and the loading image.

#include "canvas.h"

namespace korvane::samples {

Canvas LoadingBarBack();   // 200x20: the empty bar, a dark recessed trough
Canvas LoadingBarFront();  // 200x20: the filling, a striped green bar
Canvas LoadingImage();     // 240x120: a sunset over mountains with the title

}  // namespace korvane::samples
