#include "images/bmp_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gm6_fixture.h"

namespace korvane {
namespace {

using fixture::Bytes;

class StringSink final : public FileSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t count) override {
    ++writes;
    if (fail_after >= 0 && writes > fail_after) return false;
    bytes.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  // Rows handed over together count as one write, as one writev would be.
  bool WriteGathered(const struct iovec* pieces, int count) override {
    ++writes;
    if (fail_after >= 0 && writes > fail_after) return false;
    for (int i = 0; i < count; ++i) {
      bytes.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
    }
    return true;
  }
  Bytes bytes;
  int writes = 0;
  int fail_after = -1;
};

std::uint32_t U32(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

struct Size {
  std::int32_t width, height;
};

class BmpWriterSizes : public ::testing::TestWithParam<Size> {};

// Small, one row wider than the writer's pieces, and more rows than fit in one piece.
TEST_P(BmpWriterSizes, WritesABitfieldBmpWithAlphaAndRowsBottomUp) {
  const auto [width, height] = GetParam();
  const Bytes pixels = fixture::BgraPixels(width, height);
  StringSink sink;
  ASSERT_EQ(WriteBgraAsBmp(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size(),
                           width, height, sink),
            BmpResult::Written);
  const Bytes& b = sink.bytes;
  ASSERT_EQ(b.size(), 138 + pixels.size());
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 138u);   // pixels right after the headers
  EXPECT_EQ(U32(b, 14), 124u);   // BITMAPV5HEADER
  EXPECT_EQ(static_cast<std::int32_t>(U32(b, 18)), width);
  EXPECT_EQ(static_cast<std::int32_t>(U32(b, 22)), height);  // positive: bottom-up
  EXPECT_EQ(U16(b, 26), 1);
  EXPECT_EQ(U16(b, 28), 32);
  EXPECT_EQ(U32(b, 30), 3u);  // BI_BITFIELDS
  EXPECT_EQ(U32(b, 34), pixels.size());
  EXPECT_EQ(U32(b, 54), 0x00FF0000u);
  EXPECT_EQ(U32(b, 58), 0x0000FF00u);
  EXPECT_EQ(U32(b, 62), 0x000000FFu);
  EXPECT_EQ(U32(b, 66), 0xFF000000u);
  EXPECT_EQ(U32(b, 70), 0x73524742u);  // sRGB
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (std::int32_t y = 0; y < height; ++y) {
    // The file's first row is the image's last.
    ASSERT_EQ(b.substr(138 + y * row, row), pixels.substr((height - 1 - y) * row, row)) << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpWriterSizes,
                         ::testing::Values(Size{1, 1}, Size{2, 3}, Size{17000, 2}, Size{3, 7000}));

struct Mismatch {
  const char* name;
  std::size_t count;
  std::int32_t width, height;
};

class BmpWriterDamaged : public ::testing::TestWithParam<Mismatch> {};

TEST_P(BmpWriterDamaged, WritesNothingWhenTheSizeDoesNotMatchTheData) {
  const Mismatch m = GetParam();
  const Bytes pixels(m.count, 'x');
  StringSink sink;
  EXPECT_EQ(WriteBgraAsBmp(reinterpret_cast<const std::uint8_t*>(pixels.data()), m.count,
                           m.width, m.height, sink),
            BmpResult::Damaged);
  EXPECT_EQ(sink.writes, 0);
  EXPECT_FALSE(BgraSizeMatches(m.count, m.width, m.height));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BmpWriterDamaged,
    ::testing::Values(Mismatch{"OneByteShort", 15, 2, 2}, Mismatch{"OneByteOver", 17, 2, 2},
                      Mismatch{"OnePixelShort", 12, 2, 2}, Mismatch{"ZeroWidth", 0, 0, 5},
                      Mismatch{"BothNegative", 4, -1, -1}, Mismatch{"NegativeHeight", 16, 4, -1},
                      Mismatch{"ProductOverflows32Bits", 0, 65536, 65536},
                      Mismatch{"Largest", 16, 2147483647, 2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpWriter, StopsAtTheFirstRefusedWrite) {
  const Bytes pixels = fixture::BgraPixels(3, 7000);
  for (const int fail_after : {0, 1}) {
    StringSink sink;
    sink.fail_after = fail_after;
    EXPECT_EQ(WriteBgraAsBmp(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size(),
                             3, 7000, sink),
              BmpResult::WriteFailed);
    EXPECT_EQ(sink.writes, fail_after + 1);
  }
}

}  // namespace
}  // namespace korvane
