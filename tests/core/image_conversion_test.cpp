#include "images/image_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "gm6_fixture.h"
#include "image_fixture.h"
#include "common/texts.h"

namespace korvane {
namespace {

using namespace fixture;

std::span<const std::uint8_t> Span(const Bytes& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

fixture::DecodedPng Decoded(const Conversion& conversion) {
  EXPECT_TRUE(conversion.converted()) << conversion.reason;
  return fixture::DecodePng(
      Bytes(reinterpret_cast<const char*>(conversion.png.data.get()), conversion.png.size));
}

struct KeyCase {
  const char* name;
  BmpForm form;
  int colours;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TransparentKey : public ::testing::TestWithParam<KeyCase> {};

// With the transparent flag, exactly the pixels of the bottom-left pixel's colour are
// transparent, wherever they are; a colour one step away stays opaque. Without the flag
// every pixel is opaque. The colours are the BMP's either way.
TEST_P(TransparentKey, KeysExactlyTheBottomLeftColour) {
  const KeyCase& c = GetParam();
  Picture picture = fixture::TestPicture(6, 5, c.colours, 11);
  const Rgb key = picture.at(0, 4);
  picture.pixels[2] = key;  // the key colour elsewhere, at the top
  Rgb near = key;
  near.b = static_cast<std::uint8_t>(key.b ^ 1);
  if (c.colours > 2) picture.pixels[3] = near;
  const Bytes bmp = fixture::EncodeBmp(picture, c.form);

  for (const bool flag : {true, false}) {
    const fixture::DecodedPng png = Decoded(BmpToPng(Span(bmp), flag));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 6u);
    ASSERT_EQ(png.height, 5u);
    EXPECT_EQ(png.has_alpha, flag);
    int transparent = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const Rgb want = picture.pixels[i];
      const std::uint8_t* got = &png.rgba[4 * i];
      EXPECT_EQ((Rgb{got[0], got[1], got[2]}), want) << "pixel " << i;
      const bool keyed = flag && want == key;
      EXPECT_EQ(got[3], keyed ? 0 : 255) << "pixel " << i << " flag " << flag;
      transparent += got[3] == 0;
    }
    if (flag) {
      EXPECT_GE(transparent, 2);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TransparentKey,
    ::testing::Values(KeyCase{"Rgb24BottomUp", {}, 30}, KeyCase{"Rgb24TopDown", {.top_down = true}, 30},
                      KeyCase{"Palette8", {.bits = 8}, 30}, KeyCase{"Palette1", {.bits = 1}, 2},
                      KeyCase{"Rgb32", {.bits = 32}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BgraToPng, KeepsEveryPixelsOwnAlphaAndItsColour) {
  // B, G, R, A: opaque, fully transparent with a colour, half transparent.
  const Bytes pixels = std::string("\x10\x20\x30\xff", 4) + std::string("\x40\x50\x60\x00", 4) +
                       std::string("\x70\x80\x90\x80", 4) + std::string("\x01\x02\x03\xff", 4);
  const fixture::DecodedPng png = Decoded(BgraToPng(Span(pixels), 2, 2));
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(png.has_alpha);
  const Bytes want = std::string("\x30\x20\x10\xff", 4) + std::string("\x60\x50\x40\x00", 4) +
                     std::string("\x90\x80\x70\x80", 4) + std::string("\x03\x02\x01\xff", 4);
  EXPECT_EQ(Bytes(png.rgba.begin(), png.rgba.end()), want);
}

TEST(BgraToPng, AnOpaqueImageHasNoAlphaChannel) {
  const Bytes pixels = fixture::BgraPixels(3, 2);
  Bytes opaque = pixels;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = '\xff';
  const fixture::DecodedPng png = Decoded(BgraToPng(Span(opaque), 3, 2));
  ASSERT_TRUE(png.ok);
  EXPECT_FALSE(png.has_alpha);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(png.rgba[4 * i], static_cast<std::uint8_t>(opaque[4 * i + 2]));
    EXPECT_EQ(png.rgba[4 * i + 2], static_cast<std::uint8_t>(opaque[4 * i]));
  }
}

// A file the reader refuses gives its reason and no PNG.
TEST(BmpToPng, ARefusedFileGivesItsReason) {
  Bytes rle = fixture::EncodeBmp(fixture::TestPicture(4, 2, 4, 1), {.bits = 8});
  rle[30] = 1;
  const Conversion conversion = BmpToPng(Span(rle), true);
  EXPECT_FALSE(conversion.converted());
  EXPECT_STREQ(conversion.reason, texts::kBmpRle);
  EXPECT_EQ(conversion.png.data, nullptr);
}

}  // namespace
}  // namespace korvane
