#include "images/bmp_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "image_fixture.h"
#include "common/texts.h"

namespace korvane {
namespace {

using namespace fixture;

// The file in a buffer of exactly its size, so that a read past its end is a heap overflow
// that AddressSanitizer reports.
class ExactBuffer {
 public:
  explicit ExactBuffer(const Bytes& bytes)
      : size_(bytes.size()), data_(new std::uint8_t[bytes.size() == 0 ? 1 : bytes.size()]) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

// Every row read back, top first.
Picture ReadAll(const BmpImage& image) {
  Picture picture{image.width(), image.height(), {}};
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width()) * 3);
  for (std::int32_t y = 0; y < image.height(); ++y) {
    image.ReadRow(y, row.data());
    for (std::size_t x = 0; x < row.size(); x += 3) {
      picture.pixels.push_back({row[x], row[x + 1], row[x + 2]});
    }
  }
  return picture;
}

struct Variant {
  const char* name;
  BmpForm form;
  int colours;  // in the test picture
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class BmpVariants : public ::testing::TestWithParam<Variant> {};

// Widths of 1, 5, 9 and 33 pixels: rows that need padding, odd nibbles and bits that cross
// byte boundaries; the bottom-left pixel read from wherever the variant keeps it.
TEST_P(BmpVariants, ReadsEveryPixelAndTheBottomLeftOne) {
  const Variant& v = GetParam();
  for (const std::int32_t width : {1, 5, 9, 33}) {
    const Picture picture = fixture::TestPicture(width, 7, v.colours, static_cast<std::uint32_t>(width));
    const ExactBuffer file(fixture::EncodeBmp(picture, v.form));
    BmpImage image;
    ASSERT_EQ(BmpImage::Parse(file.span(), image), nullptr) << "width " << width;
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), 7);
    const Picture read = ReadAll(image);
    EXPECT_TRUE(read.pixels == picture.pixels) << "width " << width;
    std::uint8_t corner[3];
    image.BottomLeft(corner);
    EXPECT_EQ((Rgb{corner[0], corner[1], corner[2]}), picture.at(0, 6)) << "width " << width;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stored, BmpVariants,
    ::testing::Values(
        Variant{"Rgb24BottomUp", {}, 200},
        Variant{"Rgb24TopDown", {.top_down = true}, 200},
        Variant{"Rgb24CoreHeader", {.header = 12}, 200},
        Variant{"Rgb24V5Header", {.header = 124}, 200},
        Variant{"Rgb32", {.bits = 32}, 200},
        Variant{"Rgb32TopDown", {.bits = 32, .top_down = true}, 200},
        Variant{"BitFields32MasksAfterHeader", {.bits = 32, .bitfields = true}, 200},
        Variant{"BitFields32OtherByteOrder",
                {.header = 124, .bits = 32, .bitfields = true, .red_byte = 0, .green_byte = 1, .blue_byte = 3},
                200},
        Variant{"Palette8", {.bits = 8}, 200},
        Variant{"Palette8ShortPalette", {.bits = 8, .palette_entries = 9}, 9},
        Variant{"Palette8TopDown", {.bits = 8, .top_down = true}, 60},
        Variant{"Palette8CoreHeader", {.header = 12, .bits = 8}, 60},
        Variant{"Palette4", {.bits = 4}, 16},
        Variant{"Palette4ShortPalette", {.bits = 4, .palette_entries = 5}, 5},
        Variant{"Palette1", {.bits = 1}, 2},
        Variant{"Palette1TopDown", {.bits = 1, .top_down = true}, 2},
        Variant{"Palette1V4Header", {.header = 108, .bits = 1}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4x2 24-bit file to damage: header fields at their offsets.
Bytes Small(const BmpForm& form = {}) {
  return fixture::EncodeBmp(fixture::TestPicture(4, 2, form.bits < 8 ? 1 << form.bits : 8, 1), form);
}

void Set32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k));
}
void Set16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// Offsets in a file with a 40-byte info header.
constexpr std::size_t kPixelOffset = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22,
                      kPlanes = 26, kBits = 28, kCompression = 30, kColoursUsed = 46;

struct Hostile {
  const char* name;
  std::function<Bytes()> make;
  const char* reason;
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileBmp : public ::testing::TestWithParam<Hostile> {};

// Each refusal names its reason, and nothing outside the file is read on the way (the
// buffer is exact: AddressSanitizer would report a read past it).
TEST_P(HostileBmp, IsRefusedWithItsReason) {
  const ExactBuffer file(GetParam().make());
  BmpImage image;
  const char* reason = BmpImage::Parse(file.span(), image);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, GetParam().reason);
}

Bytes With(std::function<void(Bytes&)> change, const BmpForm& form = {}) {
  Bytes bytes = Small(form);
  change(bytes);
  return bytes;
}

// A small BMP of `form` whose 32-bit (16-bit) field at `at` holds `value`.
std::function<Bytes()> Field32(std::size_t at, std::uint32_t value, const BmpForm& form = {}) {
  return [=] { return With([=](Bytes& b) { Set32(b, at, value); }, form); };
}
std::function<Bytes()> Field16(std::size_t at, std::uint16_t value) {
  return [=] { return With([=](Bytes& b) { Set16(b, at, value); }); };
}

INSTANTIATE_TEST_SUITE_P(
    Refused, HostileBmp,
    ::testing::Values(
        Hostile{"Empty", [] { return Bytes(); }, texts::kBmpNotBmp},
        Hostile{"NotBm", [] { return With([](Bytes& b) { b[0] = 'P'; }); }, texts::kBmpNotBmp},
        Hostile{"OnlyTheFileHeader", [] { return Small().substr(0, 14); }, texts::kBmpNotBmp},
        Hostile{"UnknownHeaderSize", Field32(kHeaderSize, 20), texts::kBmpDamagedHeader},
        Hostile{"HeaderCutShort", [] { return Small().substr(0, 30); }, texts::kBmpDamagedHeader},
        Hostile{"HeaderSizeBeyondTheFile",
                [] { return With([](Bytes& b) { Set32(b, kHeaderSize, 124); b.resize(100); }); },
                texts::kBmpDamagedHeader},
        Hostile{"ZeroWidth", Field32(kWidth, 0), texts::kBmpDamagedHeader},
        Hostile{"NegativeWidth", Field32(kWidth, 0xFFFFFFFC), texts::kBmpDamagedHeader},
        Hostile{"ZeroHeight", Field32(kHeight, 0), texts::kBmpDamagedHeader},
        Hostile{"MostNegativeHeight", Field32(kHeight, 0x80000000), texts::kBmpTooLarge},
        Hostile{"HugeWidth", Field32(kWidth, 0x7FFFFFFF), texts::kBmpTooLarge},
        Hostile{"HugeNegativeHeight", Field32(kHeight, 0xFFF00000), texts::kBmpTooLarge},
        Hostile{"TwoPlanes", Field16(kPlanes, 2), texts::kBmpDamagedHeader},
        Hostile{"Rle8", Field32(kCompression, 1, {.bits = 8}), texts::kBmpRle},
        Hostile{"Rle4", Field32(kCompression, 2, {.bits = 4}), texts::kBmpRle},
        Hostile{"Jpeg", Field32(kCompression, 4), texts::kBmpUnsupportedCompression},
        Hostile{"BitFieldsOn24Bits", Field32(kCompression, 3), texts::kBmpUnsupportedCompression},
        Hostile{"BitFieldsOf565", Field32(54, 0xF800, {.bits = 32, .bitfields = true}),
                texts::kBmpUnsupportedCompression},
        Hostile{"TwoColoursInOneByte", Field32(58, 0xFF0000, {.bits = 32, .bitfields = true}),
                texts::kBmpUnsupportedCompression},
        Hostile{"MasksBeyondTheFile",
                [] { return Small({.bits = 32, .bitfields = true}).substr(0, 60); },
                texts::kBmpDamagedHeader},
        Hostile{"SixteenBits", Field16(kBits, 16), texts::kBmpUnsupportedDepth},
        Hostile{"TwoBits", Field16(kBits, 2), texts::kBmpUnsupportedDepth},
        Hostile{"ZeroBits", Field16(kBits, 0), texts::kBmpUnsupportedDepth},
        Hostile{"PaletteOverflow8", Field32(kColoursUsed, 257, {.bits = 8}), texts::kBmpPaletteTooLarge},
        Hostile{"PaletteOverflow4", Field32(kColoursUsed, 17, {.bits = 4}), texts::kBmpPaletteTooLarge},
        Hostile{"PaletteOverflowHuge", Field32(kColoursUsed, 0xFFFFFFFF, {.bits = 1}),
                texts::kBmpPaletteTooLarge},
        Hostile{"PaletteBeyondTheFile", [] { return Small({.bits = 8}).substr(0, 54 + 100); },
                texts::kBmpDamagedHeader},
        Hostile{"PaletteOverlapsThePixels", Field32(kPixelOffset, 54 + 4, {.bits = 8}),
                texts::kBmpDamagedHeader},
        Hostile{"PixelsInsideTheHeader", Field32(kPixelOffset, 20), texts::kBmpDamagedHeader},
        Hostile{"PixelsBeyondTheFile", Field32(kPixelOffset, 0xFFFFFFF0), texts::kBmpDamagedHeader},
        Hostile{"LastRowCutShort", [] { Bytes b = Small(); b.pop_back(); return b; },
                texts::kBmpDataTooShort},
        Hostile{"NoPixelsAtAll", [] { return Small().substr(0, 54); }, texts::kBmpDataTooShort},
        Hostile{"TallerThanItsData", Field32(kHeight, 60000, {.bits = 1}), texts::kBmpDataTooShort},
        Hostile{"TopDownTallerThanItsData", Field32(kHeight, static_cast<std::uint32_t>(-3)),
                texts::kBmpDataTooShort}),
    [](const auto& info) { return std::string(info.param.name); });

// An index past the entries a short palette stores reads black, from within the decoder's
// own table, never from the bytes behind the palette.
TEST(BmpPalette, IndexPastTheStoredEntriesIsBlack) {
  Bytes bytes = fixture::EncodeBmp(fixture::TestPicture(4, 1, 2, 3), {.bits = 8, .palette_entries = 2});
  const std::size_t pixels = bytes.size() - 4;
  bytes[pixels + 1] = static_cast<char>(200);
  bytes[pixels + 2] = static_cast<char>(255);
  const ExactBuffer file(bytes);
  BmpImage image;
  ASSERT_EQ(BmpImage::Parse(file.span(), image), nullptr);
  const Picture read = ReadAll(image);
  EXPECT_EQ(read.pixels[1], (Rgb{0, 0, 0}));
  EXPECT_EQ(read.pixels[2], (Rgb{0, 0, 0}));
  EXPECT_NE(read.pixels[0], (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace korvane
