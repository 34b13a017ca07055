#include "wav_sound.h"

namespace korvane::samples {

std::string EncodeWav16Mono(const std::vector<std::int16_t>& samples, std::uint32_t sample_rate) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBitsPerSample = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
  const auto data_size = static_cast<std::uint32_t>(samples.size()) * kBlockAlign;

  std::string out;
  out += "RIFF";
  fixture::Put32(out, 4 + (8 + 16) + (8 + data_size));  // "WAVE", the fmt chunk, the data chunk
  out += "WAVE";

  out += "fmt ";
  fixture::Put32(out, 16);
  fixture::Put16(out, 1);  // WAVE_FORMAT_PCM
  fixture::Put16(out, kChannels);
  fixture::Put32(out, sample_rate);
  fixture::Put32(out, sample_rate * kBlockAlign);  // bytes per second
  fixture::Put16(out, kBlockAlign);
  fixture::Put16(out, kBitsPerSample);

  out += "data";
  fixture::Put32(out, data_size);
  for (const std::int16_t sample : samples) fixture::Put16(out, static_cast<std::uint16_t>(sample));
  // A chunk of odd length takes a pad byte; 16-bit samples never make one.
  return out;
}

}  // namespace korvane::samples
