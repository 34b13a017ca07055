#pragma once

// The frames of the demo project's sprites, drawn in code.

#include <vector>

#include "canvas.h"

namespace korvane::samples {

std::vector<Canvas> WalkingFigureFrames();  // 48x48, 4 frames of a walk cycle
std::vector<Canvas> BouncingBallFrames();   // 32x32, 4 frames: top, falling, squashed, rising
std::vector<Canvas> SpinningStarFrames();   // 32x32, 4 frames turning through one tip's step
std::vector<Canvas> SpinningCoinFrames();   // 32x32, 4 frames of a coin turning on its axis
std::vector<Canvas> SlimeFrames();          // 32x32, 2 frames: resting, squashed

}  // namespace korvane::samples
