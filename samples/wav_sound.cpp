#include "wav_sound.h"

namespace korvane::samples {

Bytes EncodeWav16Mono(const std::vector<std::int16_t>& samples, std::uint32_t sample_rate) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBitsPerSample = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
  const auto data_size = static_cast<std::uint32_t>(samples.size()) * kBlockAlign;

  Bytes out;
  out += "RIFF";
  PutU32(out, 4 + (8 + 16) + (8 + data_size));  // "WAVE", the fmt chunk, the data chunk
  out += "WAVE";

  out += "fmt ";
  PutU32(out, 16);
  PutU16(out, 1);  // WAVE_FORMAT_PCM
  PutU16(out, kChannels);
  PutU32(out, sample_rate);
  PutU32(out, sample_rate * kBlockAlign);  // bytes per second
  PutU16(out, kBlockAlign);
  PutU16(out, kBitsPerSample);

  out += "data";
  PutU32(out, data_size);
  for (const std::int16_t sample : samples) PutU16(out, static_cast<std::uint16_t>(sample));
  // A chunk of odd length takes a pad byte; 16-bit samples never make one.
  return out;
}

}  // namespace korvane::samples
