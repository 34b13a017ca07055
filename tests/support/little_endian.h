#pragma once

// Little-endian fields appended to bytes, for the files that the tests, the fuzz seeds,
// the benchmarks and the demo project generator write by hand (BMP, ICO, WAV headers).

#include <cstdint>
#include <string>

namespace korvane::fixture {

inline void Put8(std::string& out, std::uint32_t value) { out += static_cast<char>(value & 0xFF); }

inline void Put16(std::string& out, std::uint32_t value) {
  Put8(out, value);
  Put8(out, value >> 8);
}

inline void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

inline void PutSigned32(std::string& out, std::int32_t value) {
  Put32(out, static_cast<std::uint32_t>(value));
}

}  // namespace korvane::fixture
