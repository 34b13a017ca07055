#include "images/bmp_reader.h"

#include <cstring>
#include <limits>

#include "common/texts.h"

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

// The fields of the info header that the reader uses, the height made positive.
struct InfoHeader {
  std::uint32_t size = 0;  // of the info header itself
  bool core = false;       // the 12-byte header: 16-bit sizes, 3-byte palette entries
  std::int64_t width = 0, height = 0;
  bool bottom_up = true;
  std::uint16_t planes = 0, bits = 0;
  std::uint32_t compression = kRgb, colours_used = 0;
};

// The file header's signature and the info header's size and fields; the reason when the
// file is too short for them or the header is of no known size.
const char* ReadInfoHeader(std::span<const std::uint8_t> file, InfoHeader& header) {
  const std::uint8_t* data = file.data();
  if (file.size() < kFileHeader + 4 || data[0] != 'B' || data[1] != 'M') return texts::kBmpNotBmp;
  header.size = Get32(data + kFileHeader);
  header.core = header.size == kCoreHeader;
  if (!header.core && header.size != 40 && header.size != 52 && header.size != 56 &&
      header.size != 108 && header.size != 124) {
    return texts::kBmpDamagedHeader;
  }
  if (file.size() < kFileHeader + header.size) return texts::kBmpDamagedHeader;
  const std::uint8_t* info = data + kFileHeader;
  if (header.core) {
    header.width = Get16(info + 4);
    header.height = Get16(info + 6);
    header.planes = Get16(info + 8);
    header.bits = Get16(info + 10);
  } else {
    header.width = static_cast<std::int32_t>(Get32(info + 4));
    header.height = static_cast<std::int32_t>(Get32(info + 8));
    header.planes = Get16(info + 12);
    header.bits = Get16(info + 14);
    header.compression = Get32(info + 16);
    header.colours_used = Get32(info + 32);
  }
  return nullptr;
}

// The size, the depth and the compression against what the reader reads.
const char* CheckImageKind(InfoHeader& header) {
  if (header.planes != 1 || header.width <= 0 || header.height == 0) {
    return texts::kBmpDamagedHeader;
  }
  header.bottom_up = header.height > 0;
  // An int64: the most negative int32 negates safely.
  if (!header.bottom_up) header.height = -header.height;
  if (header.width > kLargestImageSide || header.height > kLargestImageSide) {
    return texts::kBmpTooLarge;
  }

  if (header.compression == kRle8 || header.compression == kRle4) return texts::kBmpRle;
  const std::uint16_t bits = header.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return texts::kBmpUnsupportedDepth;
  }
  if (header.compression != kRgb && !(header.compression == kBitFields && bits == 32)) {
    return texts::kBmpUnsupportedCompression;
  }
  return nullptr;
}

// The bit fields of a 32-bit image: the byte of each colour (red, green, blue), each a
// whole byte of its own. Masks follow a 40-byte header and are part of the larger ones;
// `after_headers` moves past them after a 40-byte header.
const char* ReadMasks(std::span<const std::uint8_t> file, const InfoHeader& header,
                      std::size_t& after_headers, int (&bytes)[3]) {
  const std::size_t masks_at = kFileHeader + kInfoHeader;
  if (header.size == kInfoHeader) after_headers += kMasks;
  if (file.size() < masks_at + kMasks) return texts::kBmpDamagedHeader;
  for (int colour = 0; colour < 3; ++colour) {
    bytes[colour] = MaskByte(Get32(file.data() + masks_at + 4 * colour));
  }
  if (bytes[0] < 0 || bytes[1] < 0 || bytes[2] < 0 || bytes[0] == bytes[1] ||
      bytes[0] == bytes[2] || bytes[1] == bytes[2]) {
    return texts::kBmpUnsupportedCompression;
  }
  return nullptr;
}

// The palette of an image of 8 bits or fewer, between the headers and the pixels, as RGB;
// entries the file leaves out stay as they are (black).
const char* ReadPalette(std::span<const std::uint8_t> file, const InfoHeader& header,
                        std::size_t after_headers, std::uint32_t pixel_offset,
                        std::uint8_t (&palette)[256][3]) {
  const std::uint32_t entries = 1u << header.bits;
  if (header.colours_used > entries) return texts::kBmpPaletteTooLarge;
  const std::uint32_t stored = header.colours_used == 0 ? entries : header.colours_used;
  const std::size_t entry_size = header.core ? 3 : 4;
  const std::size_t palette_end = after_headers + stored * entry_size;
  if (palette_end > file.size() || palette_end > pixel_offset) return texts::kBmpDamagedHeader;
  for (std::uint32_t i = 0; i < stored; ++i) {
    const std::uint8_t* entry = file.data() + after_headers + i * entry_size;  // B, G, R
    palette[i][0] = entry[2];
    palette[i][1] = entry[1];
    palette[i][2] = entry[0];
  }
  return nullptr;
}

// The bytes from one stored row to the next, once the pixel array is known to hold every
// row. Rows are padded to a multiple of 4 bytes. Both factors are below 2^17 and the bits
// at most 32: the products fit in 64 bits.
const char* CheckPixelArray(std::size_t size, const InfoHeader& header,
                            std::size_t after_headers, std::uint32_t pixel_offset,
                            std::uint64_t& stride) {
  if (pixel_offset < after_headers || pixel_offset > size) return texts::kBmpDamagedHeader;
  stride = (static_cast<std::uint64_t>(header.width) * header.bits + 31) / 32 * 4;
  if (stride * static_cast<std::uint64_t>(header.height) > size - pixel_offset) {
    return texts::kBmpDataTooShort;
  }
  return nullptr;
}

}  // namespace

const char* BmpImage::Parse(std::span<const std::uint8_t> file, BmpImage& image) {
  InfoHeader header;
  if (const char* reason = ReadInfoHeader(file, header)) return reason;
  if (const char* reason = CheckImageKind(header)) return reason;

  BmpImage read;
  read.bits_ = header.bits;
  std::size_t after_headers = kFileHeader + header.size;
  if (header.compression == kBitFields) {
    int bytes[3];
    if (const char* reason = ReadMasks(file, header, after_headers, bytes)) return reason;
    read.red_byte_ = bytes[0];
    read.green_byte_ = bytes[1];
    read.blue_byte_ = bytes[2];
  }
  const std::uint32_t pixel_offset = Get32(file.data() + 10);
  if (header.bits <= 8) {
    const char* reason = ReadPalette(file, header, after_headers, pixel_offset, read.palette_);
    if (reason) return reason;
  }
  std::uint64_t stride = 0;
  const char* reason = CheckPixelArray(file.size(), header, after_headers, pixel_offset, stride);
  if (reason) return reason;
  read.pixels_ = file.data() + pixel_offset;
  read.stride_ = static_cast<std::size_t>(stride);
  read.width_ = static_cast<std::int32_t>(header.width);
  read.height_ = static_cast<std::int32_t>(header.height);
  read.bottom_up_ = header.bottom_up;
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
