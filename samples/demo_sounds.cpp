#include "demo_sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace korvane::samples {

namespace {

constexpr double kPeak = 0.6 * 32767;  // leaves headroom

// `seconds` of a wave whose frequency and loudness follow the time t in seconds. The phase is
// accumulated sample by sample, so a sweeping frequency never jumps.
Samples Synthesise(double seconds, const std::function<double(double t)>& frequency,
                   const std::function<double(double t)>& envelope,
                   const std::function<double(double phase)>& wave) {
  const auto count = static_cast<std::size_t>(seconds * kSampleRate);
  Samples samples;
  samples.reserve(count);
  double phase = 0;  // in cycles
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double value = wave(phase) * envelope(t) * kPeak;
    samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(value, -32767.0, 32767.0))));
    phase += frequency(t) / kSampleRate;
    phase -= std::floor(phase);
  }
  return samples;
}

double Sine(double phase) { return std::sin(2 * std::numbers::pi * phase); }

// A square wave with its sharpest edges taken off by the third and fifth harmonics only.
double SoftSquare(double phase) {
  const double x = 2 * std::numbers::pi * phase;
  return (std::sin(x) + std::sin(3 * x) / 3 + std::sin(5 * x) / 5) * 0.9;
}

// Rises linearly over `attack`, holds, and falls linearly over the last `release` seconds.
std::function<double(double)> AttackRelease(double length, double attack, double release) {
  return [=](double t) {
    return std::clamp(std::min(t / attack, (length - t) / release), 0.0, 1.0);
  };
}

}  // namespace

Samples Beep() {
  constexpr double kLength = 0.3;
  return Synthesise(kLength, [](double) { return 880.0; }, AttackRelease(kLength, 0.005, 0.08),
                    Sine);
}

Samples JumpChirp() {
  constexpr double kLength = 0.25;
  // An exponential sweep sounds like an even rise to the ear.
  auto frequency = [](double t) { return 220.0 * std::pow(990.0 / 220.0, t / kLength); };
  return Synthesise(kLength, frequency, AttackRelease(kLength, 0.004, 0.05), SoftSquare);
}

Samples CoinPickup() {
  constexpr double kLength = 0.4;
  constexpr double kSecondNote = 0.07;
  auto frequency = [](double t) { return t < kSecondNote ? 987.77 : 1318.51; };
  auto envelope = [](double t) {
    const double attack = std::min(t / 0.003, 1.0);
    const double ring = t < kSecondNote ? 1.0 : std::exp(-(t - kSecondNote) * 9.0);
    const double tail = std::clamp((kLength - t) / 0.02, 0.0, 1.0);  // ends on silence
    return attack * ring * tail;
  };
  return Synthesise(kLength, frequency, envelope, SoftSquare);
}

}  // namespace korvane::samples
