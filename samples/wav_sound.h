#pragma once

// RIFF WAVE files holding uncompressed PCM, the form in which the demo stores its sounds.

#include <cstdint>
#include <vector>

#include "little_endian.h"

namespace korvane::samples {

// A .wav file: 16-bit signed PCM, one channel, at `sample_rate` samples per second.
std::string EncodeWav16Mono(const std::vector<std::int16_t>& samples, std::uint32_t sample_rate);

}  // namespace korvane::samples
