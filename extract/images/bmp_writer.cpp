#include "images/bmp_writer.h"

#include <sys/uio.h>

#include <algorithm>
#include <limits>
#include <memory>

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

namespace {

// The file and info headers of a width x height 32-bit BMP of `count` pixel bytes.
void BgraBmpHeaders(std::int32_t width, std::int32_t height, std::size_t count,
                    std::uint8_t (&headers)[kBmpHeadersSize]) {
  std::fill(std::begin(headers), std::end(headers), std::uint8_t{0});
  std::uint8_t* p = headers;
  // BITMAPFILEHEADER
  *p++ = 'B';
  *p++ = 'M';
  Put32(p, static_cast<std::uint32_t>(kBmpHeadersSize + count));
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
  // profile data, profile size, reserved: 0
}

// Whether a BMP of these pixels can be written at all: the size matches and the file's
// size fits the header's 32-bit field.
bool Writable(std::size_t count, std::int32_t width, std::int32_t height) {
  return BgraSizeMatches(count, width, height) &&
         kBmpHeadersSize + static_cast<std::uint64_t>(count) <=
             std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

BmpResult WriteBgraAsBmp(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                         std::int32_t height, FileSink& sink) {
  if (!Writable(count, width, height)) return BmpResult::Damaged;
  std::uint8_t headers[kBmpHeadersSize];
  BgraBmpHeaders(width, height, count, headers);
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

BmpResult WriteBgraStreamAsBmp(ByteSource& pixels, std::int32_t width, std::int32_t height,
                               FileSink& sink) {
  const auto count = static_cast<std::size_t>(pixels.left());
  if (!Writable(count, width, height)) return BmpResult::Damaged;
  std::uint8_t headers[kBmpHeadersSize];
  BgraBmpHeaders(width, height, count, headers);
  struct iovec head = {headers, sizeof headers};
  if (!sink.WriteGatheredAt(0, &head, 1)) return BmpResult::WriteFailed;

  // The rows come top first and go bottom-up: each piece of whole rows read lands in one
  // stretch of the file, its rows in reverse order. A row longer than the buffer goes in
  // parts, each at its place.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  const std::size_t rows_per_piece =
      std::clamp<std::size_t>(kStreamBuffer / row, 1, kPiecesPerWrite);
  const std::size_t capacity = row > kStreamBuffer ? kStreamBuffer : rows_per_piece * row;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  const auto place = [&](std::size_t y) {  // where row y (from the top) begins in the file
    return kBmpHeadersSize + (static_cast<std::uint64_t>(height) - 1 - y) * row;
  };
  struct iovec pieces[kPiecesPerWrite];
  for (std::size_t y = 0; y < static_cast<std::size_t>(height);) {
    if (row > capacity) {
      for (std::size_t done = 0; done < row;) {
        const std::size_t n = pixels.Read(buffer.get(), std::min(capacity, row - done));
        if (n == 0) return pixels.failed() ? BmpResult::SourceFailed : BmpResult::Damaged;
        const struct iovec part = {buffer.get(), n};
        if (!sink.WriteGatheredAt(place(y) + done, &part, 1)) return BmpResult::WriteFailed;
        done += n;
      }
      ++y;
      continue;
    }
    const std::size_t rows = std::min(rows_per_piece, static_cast<std::size_t>(height) - y);
    for (std::size_t done = 0; done < rows * row;) {
      const std::size_t n = pixels.Read(buffer.get() + done, rows * row - done);
      if (n == 0) return pixels.failed() ? BmpResult::SourceFailed : BmpResult::Damaged;
      done += n;
    }
    for (std::size_t k = 0; k < rows; ++k) pieces[k] = {buffer.get() + (rows - 1 - k) * row, row};
    if (!sink.WriteGatheredAt(place(y + rows - 1), pieces, static_cast<int>(rows))) {
      return BmpResult::WriteFailed;
    }
    y += rows;
  }
  return BmpResult::Written;
}

}  // namespace korvane
