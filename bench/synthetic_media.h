#pragma once

// Media content for benchmark projects, drawn from a seed so that the same seed always gives
// the same bytes. The images are meant to compress the way game art does: flat backgrounds,
// gradients, outlines and noisy texture side by side.

#include <cstdint>
#include <string>

namespace korvane::bench {

using Bytes = std::string;

// A small, fast, seedable generator (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A value in [0, bound).
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

 private:
  std::uint64_t state_;
};

// Mixes several numbers into one seed.
std::uint64_t Seed(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0);

// A 24-bit BMP of `width` x `height`: a figure (ellipse with a gradient, noise and an
// outline, a few flat patches) on a flat background, or, for textured images, gradient and
// noise over the whole frame.
Bytes SpriteBmp(int width, int height, std::uint64_t seed);

// A 16-bit stereo 44.1 kHz WAV file of about `bytes` bytes: gliding tones with some noise,
// which, like recorded sound, deflate compresses only a little.
Bytes WavSound(std::size_t bytes, std::uint64_t seed);

// An ICO file holding one 32x32 32-bit image.
Bytes IcoIcon(std::uint64_t seed);

}  // namespace korvane::bench
