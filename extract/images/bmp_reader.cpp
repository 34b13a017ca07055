#include "images/bmp_reader.h"

#include <cstring>
#include <limits>

#include "run/texts.h"

namespace korvane {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kCoreHeader = 12;  // the oldest info header: 16-bit sizes, 3-byte palette
constexpr std::size_t kInfoHeader = 40;
constexpr std::size_t kMasks = 12;  // red, green and blue masks after a 40-byte header

// The compression field's values.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The byte of a 32-bit pixel that `mask` selects, or -1 when it selects anything but one
// whole byte.
int MaskByte(std::uint32_t mask) {
  for (int byte = 0; byte < 4; ++byte) {
    if (mask == 0xFFu << (8 * byte)) return byte;
  }
  return -1;
}

}  // namespace

const char* BmpImage::Parse(std::span<const std::uint8_t> file, BmpImage& image) {
  const std::uint8_t* data = file.data();
  const std::size_t size = file.size();
  if (size < kFileHeader + 4 || data[0] != 'B' || data[1] != 'M') return texts::kBmpNotBmp;
  const std::uint32_t header_size = Get32(data + kFileHeader);
  const bool core = header_size == kCoreHeader;
  if (!core && header_size != 40 && header_size != 52 && header_size != 56 &&
      header_size != 108 && header_size != 124) {
    return texts::kBmpDamagedHeader;
  }
  if (size < kFileHeader + header_size) return texts::kBmpDamagedHeader;
  const std::uint8_t* info = data + kFileHeader;

  std::int64_t width = 0, height = 0;
  std::uint16_t planes = 0, bits = 0;
  std::uint32_t compression = kRgb, colours_used = 0;
  if (core) {
    width = Get16(info + 4);
    height = Get16(info + 6);
    planes = Get16(info + 8);
    bits = Get16(info + 10);
  } else {
    width = static_cast<std::int32_t>(Get32(info + 4));
    height = static_cast<std::int32_t>(Get32(info + 8));
    planes = Get16(info + 12);
    bits = Get16(info + 14);
    compression = Get32(info + 16);
    colours_used = Get32(info + 32);
  }
  if (planes != 1 || width <= 0 || height == 0) return texts::kBmpDamagedHeader;
  const bool bottom_up = height > 0;
  if (!bottom_up) height = -height;  // an int64: the most negative int32 negates safely
  if (width > kLargestImageSide || height > kLargestImageSide) return texts::kBmpTooLarge;

  if (compression == kRle8 || compression == kRle4) return texts::kBmpRle;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return texts::kBmpUnsupportedDepth;
  }
  if (compression != kRgb && !(compression == kBitFields && bits == 32)) {
    return texts::kBmpUnsupportedCompression;
  }

  BmpImage read;
  read.bits_ = bits;
  std::size_t after_headers = kFileHeader + header_size;
  if (compression == kBitFields) {
    // Masks follow a 40-byte header and are part of the larger ones.
    const std::size_t masks_at = kFileHeader + kInfoHeader;
    if (header_size == kInfoHeader) after_headers += kMasks;
    if (size < masks_at + kMasks) return texts::kBmpDamagedHeader;
    read.red_byte_ = MaskByte(Get32(data + masks_at));
    read.green_byte_ = MaskByte(Get32(data + masks_at + 4));
    read.blue_byte_ = MaskByte(Get32(data + masks_at + 8));
    if (read.red_byte_ < 0 || read.green_byte_ < 0 || read.blue_byte_ < 0 ||
        read.red_byte_ == read.green_byte_ || read.red_byte_ == read.blue_byte_ ||
        read.green_byte_ == read.blue_byte_) {
      return texts::kBmpUnsupportedCompression;
    }
  }

  const std::uint32_t pixel_offset = Get32(data + 10);
  if (bits <= 8) {
    const std::uint32_t entries = 1u << bits;
    if (colours_used > entries) return texts::kBmpPaletteTooLarge;
    const std::uint32_t stored = colours_used == 0 ? entries : colours_used;
    const std::size_t entry_size = core ? 3 : 4;
    const std::size_t palette_end = after_headers + stored * entry_size;
    if (palette_end > size || palette_end > pixel_offset) return texts::kBmpDamagedHeader;
    for (std::uint32_t i = 0; i < stored; ++i) {
      const std::uint8_t* entry = data + after_headers + i * entry_size;  // B, G, R
      read.palette_[i][0] = entry[2];
      read.palette_[i][1] = entry[1];
      read.palette_[i][2] = entry[0];
    }
  }
  if (pixel_offset < after_headers || pixel_offset > size) return texts::kBmpDamagedHeader;

  // Rows are padded to a multiple of 4 bytes. Both factors are below 2^17 and the bits
  // at most 32: the products fit in 64 bits.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  if (stride * static_cast<std::uint64_t>(height) > size - pixel_offset) {
    return texts::kBmpDataTooShort;
  }
  read.pixels_ = data + pixel_offset;
  read.stride_ = static_cast<std::size_t>(stride);
  read.width_ = static_cast<std::int32_t>(width);
  read.height_ = static_cast<std::int32_t>(height);
  read.bottom_up_ = bottom_up;
  image = read;
  return nullptr;
}

void BmpImage::ReadRow(std::int32_t y, std::uint8_t* rgb) const {
  ReadPixels(y, static_cast<std::size_t>(width_), rgb);
}

// The first bytes of the bottom row: one pixel is enough to know its colour.
void BmpImage::BottomLeft(std::uint8_t rgb[3]) const { ReadPixels(height_ - 1, 1, rgb); }

void BmpImage::ReadPixels(std::int32_t y, std::size_t width, std::uint8_t* rgb) const {
  const std::int32_t stored = bottom_up_ ? height_ - 1 - y : y;
  const std::uint8_t* row = pixels_ + static_cast<std::size_t>(stored) * stride_;
  const auto from_palette = [&](std::size_t x, unsigned index) {
    std::memcpy(rgb + 3 * x, palette_[index], 3);
  };
  switch (bits_) {
    case 24:
      for (std::size_t x = 0; x < width; ++x, row += 3, rgb += 3) {
        rgb[0] = row[2];
        rgb[1] = row[1];
        rgb[2] = row[0];
      }
      break;
    case 32:
      for (std::size_t x = 0; x < width; ++x, row += 4, rgb += 3) {
        rgb[0] = row[red_byte_];
        rgb[1] = row[green_byte_];
        rgb[2] = row[blue_byte_];
      }
      break;
    case 8:
      for (std::size_t x = 0; x < width; ++x) from_palette(x, row[x]);
      break;
    case 4:
      for (std::size_t x = 0; x < width; ++x) {
        from_palette(x, (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2]) & 0x0F);
      }
      break;
    case 1:
      for (std::size_t x = 0; x < width; ++x) from_palette(x, (row[x / 8] >> (7 - x % 8)) & 1);
      break;
  }
}

}  // namespace korvane
