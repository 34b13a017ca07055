#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/byte_source.h"
#include "common/file_output.h"

namespace korvane {

// SourceFailed: a streamed source could not be read to its end.
enum class BmpResult { Written, Damaged, WriteFailed, SourceFailed };

inline constexpr std::size_t kBmpHeadersSize = 14 + 124;  // file header + BITMAPV5HEADER

// Writes `width` x `height` pixels of 4 bytes each (B, G, R, A, straight alpha), rows top
// first and packed, as a 32-bit BMP with a BITMAPV5HEADER: bit fields with the alpha mask
// 0xFF000000, sRGB, rows bottom-up as BMP readers expect. Viewers and image libraries open
// it with its transparency.
//
// Damaged, with nothing written, when the size does not match the data: a width or height
// not above 0, or `count` other than width * height * 4. WriteFailed when the sink refuses
// a write.
BmpResult WriteBgraAsBmp(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                         std::int32_t height, FileSink& sink);

// The same from pixels read as the file is made (8.x, whose blocks are never held whole):
// the rows are placed bottom-up with positioned writes, so the file is byte for byte the
// one WriteBgraAsBmp makes, from a buffer of at most kStreamBuffer bytes.
inline constexpr std::size_t kStreamBuffer = 256 * 1024;
BmpResult WriteBgraStreamAsBmp(ByteSource& pixels, std::int32_t width, std::int32_t height,
                               FileSink& sink);

// Whether `count` bytes are exactly the pixels of a width x height BGRA image.
bool BgraSizeMatches(std::size_t count, std::int32_t width, std::int32_t height);

}  // namespace korvane
