#include "images/bmp_writer.h"

#include <sys/uio.h>

#include <limits>

namespace korvane {
namespace {

void Put16(std::uint8_t*& p, std::uint16_t v) {
  *p++ = static_cast<std::uint8_t>(v);
  *p++ = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t*& p, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) *p++ = static_cast<std::uint8_t>(v >> shift);
}

// Rows handed to the sink at once: the most one writev takes (IOV_MAX on Linux).
constexpr int kPiecesPerWrite = 1024;

}  // namespace

bool BgraSizeMatches(std::size_t count, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0 || count % 4 != 0) return false;
  // Both below 2^31: the product fits in 64 bits.
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) == count / 4;
}

BmpResult WriteBgraAsBmp(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                         std::int32_t height, FileSink& sink) {
  if (!BgraSizeMatches(count, width, height)) return BmpResult::Damaged;
  const std::uint64_t file_size = kBmpHeadersSize + static_cast<std::uint64_t>(count);
  if (file_size > std::numeric_limits<std::uint32_t>::max()) return BmpResult::Damaged;

  std::uint8_t headers[kBmpHeadersSize] = {};
  std::uint8_t* p = headers;
  // BITMAPFILEHEADER
  *p++ = 'B';
  *p++ = 'M';
  Put32(p, static_cast<std::uint32_t>(file_size));
  Put32(p, 0);  // reserved
  Put32(p, static_cast<std::uint32_t>(kBmpHeadersSize));
  // BITMAPV5HEADER
  Put32(p, 124);
  Put32(p, static_cast<std::uint32_t>(width));
  Put32(p, static_cast<std::uint32_t>(height));  // positive: bottom-up rows
  Put16(p, 1);                                   // planes
  Put16(p, 32);                                  // bits per pixel
  Put32(p, 3);                                   // BI_BITFIELDS
  Put32(p, static_cast<std::uint32_t>(count));
  Put32(p, 2835);  // 72 dpi
  Put32(p, 2835);
  Put32(p, 0);  // colours used
  Put32(p, 0);  // important colours
  Put32(p, 0x00FF0000);  // red mask
  Put32(p, 0x0000FF00);  // green
  Put32(p, 0x000000FF);  // blue
  Put32(p, 0xFF000000);  // alpha
  Put32(p, 0x73524742);  // LCS_sRGB ('sRGB')
  p += 36 + 12;          // endpoints and gamma: unused with sRGB
  Put32(p, 4);           // LCS_GM_IMAGES
  Put32(p, 0);           // profile data
  Put32(p, 0);           // profile size
  Put32(p, 0);           // reserved
  // The headers and the rows, bottom row first, handed to the sink as pieces pointing into
  // the pixels: no row is copied on the way.
  struct iovec pieces[kPiecesPerWrite];
  pieces[0] = {headers, sizeof headers};
  int filled = 1;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (std::int32_t y = height; y-- > 0;) {
    pieces[filled++] = {const_cast<std::uint8_t*>(pixels) + static_cast<std::size_t>(y) * row, row};
    if (filled == kPiecesPerWrite || y == 0) {
      if (!sink.WriteGathered(pieces, filled)) return BmpResult::WriteFailed;
      filled = 0;
    }
  }
  return BmpResult::Written;
}

}  // namespace korvane
