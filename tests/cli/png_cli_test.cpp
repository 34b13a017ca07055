// korvane-cli --png end to end: projects of versions 600 and 8.0 extracted with and without
// it, and every PNG checked against the plain run's BMP by Pillow
// (tests/cli/png_matches_bmp.py), an image library that is none of ours.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gm6_fixture.h"
#include "image_fixture.h"
#include "common/texts.h"

namespace {

using korvane::fixture::Block;
using korvane::fixture::Bytes;
using korvane::fixture::TempDir;
namespace fixture = korvane::fixture;

// Runs a command line of words that need no quoting; its standard output into `out`.
int Shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (out) out->append(buffer, n);
  }
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 8.x pixels of a picture with alpha that varies.
Bytes Bgra(const fixture::Picture& picture) {
  Bytes bgra;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const fixture::Rgb c = picture.pixels[i];
    bgra += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r),
             static_cast<char>(i % 4 == 0 ? 0 : i % 4 == 1 ? 90 : 255)};
  }
  return bgra;
}

// A picture of pixels that do not compress: a zlib block of its BMP is about as large.
fixture::Picture NoisePicture(std::int32_t width, std::int32_t height) {
  const Bytes noise = fixture::Noise(static_cast<std::size_t>(width) * height * 3);
  fixture::Picture picture{width, height, {}};
  for (std::size_t i = 0; i + 2 < noise.size(); i += 3) {
    picture.pixels.push_back({static_cast<std::uint8_t>(noise[i]),
                              static_cast<std::uint8_t>(noise[i + 1]),
                              static_cast<std::uint8_t>(noise[i + 2])});
  }
  return picture;
}

// Sprites spr_0 (transparent) and spr_1 (not), backgrounds bg_0 (transparent) and bg_1,
// loading images; the flags set in the bytes where versions before 8 keep them. `large`:
// the loading image, spr_0's second subimage and bg_0 are larger than what is converted
// in memory (the loading image of noise, so that even its stored block is).
Bytes Project(std::int32_t version, bool large) {
  const bool eight = version >= 800;
  fixture::Project p;
  p.version = version;
  p.bar_mode = 2;
  p.back_bar = Block::Zlib(fixture::EncodeBmp(fixture::TestPicture(30, 4, 5, 1)));
  p.front_bar = Block::Zlib(fixture::EncodeBmp(fixture::TestPicture(30, 4, 5, 2)));
  p.loading_flag = 1;
  p.loading_image = Block::Zlib(fixture::EncodeBmp(
      large ? NoisePicture(1100, 1000) : fixture::TestPicture(20, 10, 40, 3)));
  // 1300 x 900: a 3.5 MB BMP, 4.7 MB of BGRA pixels.
  const auto size = [&](int i, int s) {
    return large && i == 0 && s == 1 ? std::pair{1300, 900} : std::pair{9, 6};
  };
  for (int i = 0; i < 2; ++i) {
    fixture::Sprite sprite{true, "spr_" + std::to_string(i), {}, {}, 9, 6};
    for (int s = 0; s < 3; ++s) {
      const auto [w, h] = size(i, s);
      if (w != 9) sprite.sizes = {{9, 6}, {w, h}};
      const auto picture = fixture::TestPicture(w, h, 6, static_cast<std::uint32_t>(10 * i + s));
      sprite.subimages.push_back(eight ? Block::Raw(Bgra(picture))
                                       : Block::Zlib(fixture::EncodeBmp(picture)));
    }
    p.sprites.push_back(sprite);
    const auto [w, h] = large && i == 0 ? std::pair{1300, 900} : std::pair{12, 8};
    const auto picture = fixture::TestPicture(w, h, 7, static_cast<std::uint32_t>(50 + i));
    p.backgrounds.push_back(
        {true, "bg_" + std::to_string(i),
         {eight ? Block::Raw(Bgra(picture)) : Block::Zlib(fixture::EncodeBmp(picture))}, {}, w, h});
  }
  Bytes bytes = fixture::Serialize(p);
  if (!eight) {
    // The transparent flag: 28 bytes after a sprite's name, 12 after a background's.
    for (const auto& [name, distance] :
         {std::pair{"spr_0", 28}, {"spr_1", 28}, {"bg_0", 12}, {"bg_1", 12}}) {
      const Bytes field = fixture::ByteWriter().String(name).bytes();
      const std::size_t at = bytes.find(field);
      const bool set = std::string(name).back() == '0';
      bytes.replace(at + field.size() + distance, 4, fixture::ByteWriter().Int32(set).bytes());
    }
  }
  return bytes;
}

// A version, and whether some images are too large to convert in memory (they go through
// a scratch file, and 8.x pixels are converted as they are inflated).
class PngCli : public ::testing::TestWithParam<std::tuple<std::int32_t, bool>> {};

TEST_P(PngCli, EveryPngDecodesToItsBmpWithTheStatedAlpha) {
  const auto [version, large] = GetParam();
  TempDir dir;
  fixture::WriteFile(dir / "gra.gm6", Project(version, large));
  for (const char* folder : {"plain", "png"}) std::filesystem::create_directories(dir / folder);
  const std::string cli = KORVANE_CLI_PATH;
  ASSERT_EQ(Shell(cli + " --quiet --all-versions " + dir / "gra.gm6" + " " + dir / "plain" + " 2>&1"), 0);
  ASSERT_EQ(Shell(cli + " --quiet --all-versions --png " + dir / "gra.gm6" + " " + dir / "png" + " 2>&1"), 0);
  std::string report;
  const std::string resource = "/gra.gm6_(zasoby)";
  const int status = Shell("/usr/bin/python3 " KORVANE_PNG_CHECK " '" + dir / "plain" + resource +
                             "' '" + dir / "png" + resource +
                             "' --exact --keyed Sprity/spr_0_ --keyed Backgroundy/bg_0. 2>&1",
                         &report);
  EXPECT_EQ(status, 0) << report;
  // Three loading images, six subimages and two backgrounds; in 600 the transparent
  // entries' four images keyed, in 8.x the eight with alpha of their own.
  EXPECT_EQ(report, version >= 800 ? "11 PNG match (0 keyed, 8 with alpha of their own), 0 BMP kept\n"
                                      : "11 PNG match (4 keyed, 0 with alpha of their own), 0 BMP kept\n");
}

INSTANTIATE_TEST_SUITE_P(Versions, PngCli,
                         ::testing::Combine(::testing::Values(600, 800), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_large" : "");
                         });

// An image whose encoder cannot have the memory for its rows (the preloaded allocator
// refuses every request of exactly one row's bytes) is written as the BMP it is stored as,
// its line saying why, and the run converts the next image and ends well, as it always has.
// A version, and the bytes of the odd image's row (1237 pixels of RGB, or of RGBA in 8.x).
class PngCliNoMemory : public ::testing::TestWithParam<std::tuple<std::int32_t, int>> {};

TEST_P(PngCliNoMemory, TheImageIsKeptAsStoredWithTheReason) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own operator new cannot be replaced by a preloaded one";
#else
  const auto [version, row_bytes] = GetParam();
  fixture::Project p;
  p.version = version;
  for (const auto& [name, width] : {std::pair{"spr_odd", 1237}, {"spr_next", 9}}) {
    const auto picture = fixture::TestPicture(width, 5, 6, static_cast<std::uint32_t>(width));
    p.sprites.push_back(fixture::Sprite{
        true, name,
        {version >= 800 ? Block::Raw(Bgra(picture)) : Block::Zlib(fixture::EncodeBmp(picture))},
        {}, width, 5});
  }
  TempDir dir;
  fixture::WriteFile(dir / "gra.gm6", fixture::Serialize(p));
  for (const char* folder : {"plain", "png"}) std::filesystem::create_directories(dir / folder);
  const std::string cli = KORVANE_CLI_PATH;
  ASSERT_EQ(Shell(cli + " --quiet --all-versions " + dir / "gra.gm6" + " " + dir / "plain" + " 2>&1"), 0);
  std::string log;
  EXPECT_EQ(Shell("LD_PRELOAD=" KORVANE_FAILING_ALLOCATION " KORVANE_FAIL_ALLOCATION=" +
                      std::to_string(row_bytes) + ":1 " + cli + " --all-versions --png " +
                      dir / "gra.gm6" + " " + dir / "png" + " 2>&1",
                  &log),
            0)
      << log;
  const std::string resource = "/gra.gm6_(zasoby)/Sprity/";
  EXPECT_NE(log.find(std::string(korvane::texts::kLineNotConvertedBefore) +
                     korvane::texts::kBmpNoMemory + korvane::texts::kLineNotConvertedAfter),
            std::string::npos)
      << log;
  EXPECT_EQ(fixture::ReadFile(dir / "png" + resource + "spr_odd_0.bmp"),
            fixture::ReadFile(dir / "plain" + resource + "spr_odd_0.bmp"));
  EXPECT_FALSE(fixture::Exists(dir / "png" + resource + "spr_odd_0.png"));
  const fixture::DecodedPng next = fixture::DecodePng(fixture::ReadFile(dir / "png" + resource + "spr_next_0.png"));
  EXPECT_TRUE(next.ok);
  EXPECT_EQ(next.width, 9u);
#endif
}

INSTANTIATE_TEST_SUITE_P(Versions, PngCliNoMemory,
                         ::testing::Values(std::tuple{600, 1237 * 3}, std::tuple{800, 1237 * 4}),
                         [](const auto& info) { return std::to_string(std::get<0>(info.param)); });

}  // namespace
