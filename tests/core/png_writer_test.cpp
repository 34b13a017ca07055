// The PNG writer: its files are byte for byte those libpng's own writer makes with the same
// settings (rows filtered Up, zlib's run-length strategy at level 1), for images of one row
// or column, odd sizes, the sizes where the stream's window is chosen smaller, several IDAT
// chunks and a column of 70,001 rows; they decode with libpng's
// reader to the pixels given; and a sink that refuses a write at any point is WriteFailed.

#include <png.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "images/png_writer.h"
#include "memory_sink.h"

namespace korvane {
namespace {

using Produced = FileContent::Produced;

struct Shape {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  bool alpha;
  bool key;       // RGB with a transparent colour (tRNS)
  bool noise;     // pixels that hardly compress: several IDAT chunks
};

// The pixels of a shape: a pattern of flat runs and steps, or noise; the key colour
// (0x102030) appears among them.
std::vector<std::uint8_t> Pixels(const Shape& s) {
  const std::size_t channels = s.alpha ? 4 : 3;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s.width) * s.height * channels);
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::size_t pixel = i / channels;
    const std::uint32_t x = static_cast<std::uint32_t>(pixel % s.width);
    const std::uint32_t y = static_cast<std::uint32_t>(pixel / s.width);
    if (s.noise) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      pixels[i] = static_cast<std::uint8_t>(state);
    } else {
      pixels[i] = static_cast<std::uint8_t>((x / 3 + y / 2) * 37 + (i % channels) * 85);
    }
  }
  if (s.key) {
    const std::uint8_t key[3] = {0x10, 0x20, 0x30};
    for (std::size_t p = 0; p < pixels.size() / 3; p += 5) std::memcpy(&pixels[p * 3], key, 3);
  }
  return pixels;
}

class HeldRows final : public PngRows {
 public:
  HeldRows(const std::vector<std::uint8_t>& pixels, std::size_t row_size)
      : pixels_(pixels), row_size_(row_size) {}
  void Row(std::uint32_t y, std::uint8_t* row) override {
    std::memcpy(row, pixels_.data() + y * row_size_, row_size_);
  }

 private:
  const std::vector<std::uint8_t>& pixels_;
  std::size_t row_size_;
};

PngImage ImageOf(const Shape& s) {
  PngImage image;
  image.width = s.width;
  image.height = s.height;
  image.alpha = s.alpha;
  if (s.key) image.transparent_rgb = 0x102030;
  return image;
}

// libpng's own writer with the settings PngSettings names, as the file was made before.
void Append(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}
void NoFlush(png_structp) {}

bool WriteWithLibpng(png_structp png, png_infop info, const Shape& s,
                     std::vector<std::uint8_t>& pixels, std::string& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, s.width, s.height, 8, s.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (s.key) {
    png_color_16 key{};
    key.red = 0x10;
    key.green = 0x20;
    key.blue = 0x30;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_write_info(png, info);
  const std::size_t row_size = static_cast<std::size_t>(s.width) * (s.alpha ? 4 : 3);
  for (std::uint32_t y = 0; y < s.height; ++y) png_write_row(png, &pixels[y * row_size]);
  png_write_end(png, info);
  return true;
}

std::string LibpngFile(const Shape& s, std::vector<std::uint8_t> pixels) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  const bool ok = WriteWithLibpng(png, info, s, pixels, out);
  png_destroy_write_struct(&png, &info);
  return ok ? out : std::string();
}


class PngWriterShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(PngWriterShapes, IsLibpngsFileAndDecodesToItsPixels) {
  const Shape& s = GetParam();
  const std::vector<std::uint8_t> pixels = Pixels(s);
  const std::size_t channels = s.alpha ? 4 : 3;
  HeldRows rows(pixels, s.width * channels);
  PngBytes png;
  ASSERT_TRUE(EncodePng(ImageOf(s), rows, png));
  const std::string file(reinterpret_cast<const char*>(png.data.get()), png.size);

  const std::string expected = LibpngFile(s, pixels);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(file.size(), expected.size());
  EXPECT_TRUE(file == expected) << "the bytes differ from libpng's";

  const fixture::DecodedPng decoded = fixture::DecodePng(file);
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.width, s.width);
  ASSERT_EQ(decoded.height, s.height);
  EXPECT_EQ(decoded.has_alpha, s.alpha || s.key);
  for (std::size_t p = 0; p < static_cast<std::size_t>(s.width) * s.height; ++p) {
    const std::uint8_t* in = &pixels[p * channels];
    const std::uint8_t* out = &decoded.rgba[p * 4];
    const bool keyed = s.key && in[0] == 0x10 && in[1] == 0x20 && in[2] == 0x30;
    const std::uint8_t alpha = s.alpha ? in[3] : keyed ? 0 : 0xFF;
    ASSERT_EQ(std::vector<std::uint8_t>(out, out + 4),
              (std::vector<std::uint8_t>{in[0], in[1], in[2], alpha}))
        << "pixel " << p;
  }

  // Streamed into a sink, the same file.
  MemorySink sink;
  HeldRows again(pixels, s.width * channels);
  EXPECT_EQ(EncodePngTo(ImageOf(s), again, sink), Produced::Complete);
  EXPECT_TRUE(sink.bytes == file);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PngWriterShapes,
    ::testing::Values(
        Shape{"one_pixel", 1, 1, false, false, false},
        Shape{"one_pixel_alpha", 1, 1, true, false, false},
        Shape{"one_row", 997, 1, false, true, false},
        Shape{"one_column", 1, 613, true, false, false},
        Shape{"odd_with_key", 37, 23, false, true, false},
        // Data of 16,384 bytes and one more, where libpng stops choosing a smaller window.
        Shape{"data_of_16384_bytes", 5461, 1, false, false, true},
        Shape{"data_of_16385_bytes", 4096, 1, true, false, true},
        Shape{"several_idat_chunks", 131, 97, false, false, true},
        Shape{"tall_column", 1, 70001, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused at the signature, inside IHDR, in the first and a later IDAT chunk, at IEND.
TEST(PngWriterSink, ARefusedWriteAnywhereIsWriteFailed) {
  const Shape s{"noise", 131, 97, false, false, true};
  const std::vector<std::uint8_t> pixels = Pixels(s);
  const std::size_t whole = LibpngFile(s, pixels).size();
  for (const std::size_t room : {std::size_t{0}, std::size_t{7}, std::size_t{20}, std::size_t{40},
                                 std::size_t{9000}, whole - 12, whole - 1}) {
    SCOPED_TRACE("room " + std::to_string(room));
    MemorySink sink(room);
    HeldRows rows(pixels, s.width * 3);
    EXPECT_EQ(EncodePngTo(ImageOf(s), rows, sink), Produced::WriteFailed);
  }
}

}  // namespace
}  // namespace korvane
