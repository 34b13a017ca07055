#pragma once

// The demo project's sounds, synthesised: short 16-bit mono clips a small game would use.

#include <cstdint>
#include <vector>

namespace korvane::samples {

inline constexpr std::uint32_t kSampleRate = 22050;

using Samples = std::vector<std::int16_t>;

// 0.3 s of 880 Hz with a quick attack and a soft release: a menu beep.
Samples Beep();
// 0.25 s rising from 220 Hz to 990 Hz: a jump.
Samples JumpChirp();
// Two square-wave notes, B5 then E6, ringing out over 0.4 s: a coin picked up.
Samples CoinPickup();

}  // namespace korvane::samples
