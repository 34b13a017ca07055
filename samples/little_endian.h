#pragma once

// Little-endian fields for the file formats the demo writes (BMP, ICO, WAV).

#include <cstdint>
#include <string>

namespace korvane::samples {

using Bytes = std::string;  // raw bytes, as the fixture builder takes them

inline void PutU8(Bytes& out, std::uint32_t value) { out += static_cast<char>(value & 0xFF); }

inline void PutU16(Bytes& out, std::uint32_t value) {
  PutU8(out, value);
  PutU8(out, value >> 8);
}

inline void PutU32(Bytes& out, std::uint32_t value) {
  PutU16(out, value);
  PutU16(out, value >> 16);
}

inline void PutI32(Bytes& out, std::int32_t value) { PutU32(out, static_cast<std::uint32_t>(value)); }

}  // namespace korvane::samples
