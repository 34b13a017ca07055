#pragma once

// Little-endian fields appended to bytes, for the files that the tests, the fuzz seeds and
// the benchmarks write by hand (BMP, ICO, WAV headers).

#include <cstdint>
#include <string>

namespace korvane::fixture {

inline void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace korvane::fixture
