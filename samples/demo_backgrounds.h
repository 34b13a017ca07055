#pragma once

// The demo project's two backgrounds, drawn in code.

#include "canvas.h"

namespace korvane::samples {

Canvas SkyBackground();  // 160x120: a daytime sky with a sun, clouds and green hills
Canvas BrickWall();      // 160x120: red bricks in running bond, tiling seamlessly both ways

}  // namespace korvane::samples
