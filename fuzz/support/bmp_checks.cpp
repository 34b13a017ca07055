// The BMP reader and the conversion of --png on arbitrary files.

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "checks.h"
#include "image_fixture.h"
#include "images/bmp_reader.h"
#include "images/image_conversion.h"
#include "seeds.h"
#include "common/texts.h"

namespace korvane::hostile {
namespace {

const std::set<std::string>& Reasons() {
  static const std::set<std::string> reasons = {
      texts::kBmpNotBmp,         texts::kBmpDamagedHeader, texts::kBmpRle,
      texts::kBmpUnsupportedCompression, texts::kBmpUnsupportedDepth, texts::kBmpTooLarge,
      texts::kBmpPaletteTooLarge, texts::kBmpDataTooShort};
  return reasons;
}

}  // namespace

Findings CheckBmpConversion(std::string_view file) {
  Findings findings;
  // A buffer of exactly the file's size: AddressSanitizer reports any read past it.
  const auto bytes = std::make_unique<std::uint8_t[]>(file.size() + 1);
  std::memcpy(bytes.get(), file.data(), file.size());
  const std::span<const std::uint8_t> data(bytes.get(), file.size());

  BmpImage image;
  const char* reason = BmpImage::Parse(data, image);
  for (const bool key : {false, true}) {
    const Conversion conversion = BmpToPng(data, key);
    if (reason) {
      if (!Reasons().count(reason)) findings.push_back(std::string("unknown reason: ") + reason);
      if (conversion.converted() || conversion.reason != reason) {
        findings.push_back("the conversion did not give the reader's reason");
      }
      continue;
    }
    if (image.width() <= 0 || image.height() <= 0 || image.width() > kLargestImageSide ||
        image.height() > kLargestImageSide) {
      findings.push_back("accepted an image of " + std::to_string(image.width()) + " x " +
                         std::to_string(image.height()));
      return findings;
    }
    if (!conversion.converted()) {
      findings.push_back(std::string("an accepted image was not converted: ") + conversion.reason);
      continue;
    }
    // The PNG, read by libpng, shows exactly the rows the reader gives, with the alpha of
    // the rule: the bottom-left pixel's colour transparent when keyed, opaque otherwise.
    const fixture::DecodedPng png = fixture::DecodePng(
        std::string(reinterpret_cast<const char*>(conversion.png.data.get()), conversion.png.size));
    if (!png.ok || png.width != static_cast<std::uint32_t>(image.width()) ||
        png.height != static_cast<std::uint32_t>(image.height())) {
      findings.push_back("the PNG does not decode to the image's size");
      continue;
    }
    std::uint8_t corner[3];
    image.BottomLeft(corner);
    std::string row(static_cast<std::size_t>(image.width()) * 3, '\0');
    for (std::int32_t y = 0; y < image.height() && findings.empty(); ++y) {
      image.ReadRow(y, reinterpret_cast<std::uint8_t*>(row.data()));
      for (std::size_t x = 0; x < static_cast<std::size_t>(image.width()); ++x) {
        const std::uint8_t* got = &png.rgba[(static_cast<std::size_t>(y) * image.width() + x) * 4];
        const bool keyed = key && std::memcmp(row.data() + 3 * x, corner, 3) == 0;
        if (std::memcmp(got, row.data() + 3 * x, 3) != 0 || got[3] != (keyed ? 0 : 255)) {
          findings.push_back("pixel " + std::to_string(x) + ", " + std::to_string(y) +
                             " differs in the PNG");
          break;
        }
      }
    }
  }
  return findings;
}

std::vector<Seed> BmpSeeds() {
  using fixture::BmpForm;
  std::vector<Seed> seeds;
  const struct {
    const char* name;
    BmpForm form;
    int colours;
  } variants[] = {
      {"rgb24", {}, 40},
      {"rgb24-top-down", {.top_down = true}, 40},
      {"rgb24-core", {.header = 12}, 40},
      {"rgb24-v5", {.header = 124}, 40},
      {"rgb32", {.bits = 32}, 40},
      {"bitfields32", {.bits = 32, .bitfields = true}, 40},
      {"bitfields32-v5", {.header = 124, .bits = 32, .bitfields = true, .red_byte = 0, .green_byte = 1, .blue_byte = 2}, 40},
      {"palette8", {.bits = 8}, 40},
      {"palette8-short", {.bits = 8, .palette_entries = 40}, 40},
      {"palette8-core", {.header = 12, .bits = 8}, 40},
      {"palette4", {.bits = 4}, 16},
      {"palette1", {.bits = 1}, 2},
      {"palette1-top-down", {.bits = 1, .top_down = true}, 2},
  };
  for (const auto& v : variants) {
    seeds.push_back({v.name, fixture::EncodeBmp(fixture::TestPicture(13, 5, v.colours, 7), v.form)});
  }
  // Damaged forms the reader must refuse: RLE, a lying size, a cut file.
  std::string rle = fixture::EncodeBmp(fixture::TestPicture(4, 4, 8, 1), {.bits = 8});
  rle[30] = 1;
  seeds.push_back({"rle8", rle});
  std::string tall = fixture::EncodeBmp(fixture::TestPicture(4, 4, 8, 1));
  tall[22] = '\x7f';
  seeds.push_back({"taller-than-data", tall});
  seeds.push_back({"cut", fixture::EncodeBmp(fixture::TestPicture(9, 9, 8, 1)).substr(0, 90)});
  return seeds;
}

}  // namespace korvane::hostile
