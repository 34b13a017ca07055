// The encoders' contents (a PNG, an animated WebP) say what became of their file as a
// result: an encoder that cannot be had is NotEncoded, which the resource folder takes as a
// file not made for want of memory, leaving nothing behind; a frame that cannot be had is
// Damaged, an empty file; a sink that refuses a write is WriteFailed.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "images/png_writer.h"
#include "images/webp_animation.h"
#include "memory_sink.h"
#include "writing/output_folder.h"

namespace korvane {
namespace {

using Produced = FileContent::Produced;

// Rows of a small pattern, as the walk's pictures give them.
class PatternRows final : public PngRows {
 public:
  explicit PatternRows(std::uint32_t width) : width_(width) {}
  void Row(std::uint32_t y, std::uint8_t* row) override {
    for (std::uint32_t i = 0; i < width_ * 4; ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y);
  }

 private:
  std::uint32_t width_;
};

// Frames of a pattern; the frame `missing`, if any, cannot be had.
class PatternFrames final : public RgbaFrames {
 public:
  PatternFrames(std::size_t frame_bytes, std::optional<std::int32_t> missing)
      : frame_bytes_(frame_bytes), missing_(missing) {}
  bool Frame(std::int32_t index, std::uint8_t* rgba) override {
    if (missing_ && index == *missing_) return false;
    for (std::size_t i = 0; i < frame_bytes_; ++i) {
      rgba[i] = static_cast<std::uint8_t>(i * 3 + static_cast<std::size_t>(index));
    }
    return true;
  }

 private:
  std::size_t frame_bytes_;
  std::optional<std::int32_t> missing_;
};


enum class Encoder { Png, Webp };

struct EncodedCase {
  const char* name;
  Encoder encoder;
  std::int32_t width;
  std::int32_t height;
  std::int32_t frames;  // the WebP's
  std::optional<std::int32_t> missing_frame;
  Produced produced;       // into a sink that takes every byte
  WriteFailure failure;    // the file's, in a resource folder
  int error;
};

void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.name; }

class EncodedContentResult : public ::testing::TestWithParam<EncodedCase> {
 protected:
  // Produces the case's content into `sink`, or writes it into `output` when given.
  Produced Produce(FileSink& sink) const {
    return Make([&](const FileContent& content) { return content.Produce(sink); });
  }
  WriteResult Write(ResourceOutput& output, const std::string& file) const {
    WriteResult result;
    Make([&](const FileContent& content) {
      result = output.WriteFile(Subfolder::Sprites, {file}, content);
      return Produced::Complete;
    });
    return result;
  }

 private:
  template <typename Use>
  Produced Make(const Use& use) const {
    const EncodedCase& c = GetParam();
    if (c.encoder == Encoder::Png) {
      const PngImage image{static_cast<std::uint32_t>(c.width),
                           static_cast<std::uint32_t>(c.height), true, std::nullopt};
      PatternRows rows(image.width);
      return use(PngContent(image, rows));
    }
    const WebpAnimation animation{c.width, c.height, c.frames, 33};
    PatternFrames frames(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4,
                         c.missing_frame);
    return use(WebpAnimationContent(animation, frames));
  }
};

TEST_P(EncodedContentResult, IsTheFilesFateAndTheFolderKeepsNothingOfAFileNotMade) {
  const EncodedCase& c = GetParam();
  MemorySink sink;
  EXPECT_EQ(Produce(sink), c.produced);
  if (c.produced == Produced::Complete) {
    EXPECT_FALSE(sink.bytes.empty());
  }

  const fixture::TempDir dir;
  OutputFolder output(dir / "out");
  const WriteResult result = Write(output, "a");
  EXPECT_EQ(result.failure, c.failure);
  EXPECT_EQ(result.error, c.error);
  // Only a file written, or one made empty for its damage, stands in the folder; an
  // encoder that could not be had leaves no file and no temporary one.
  const std::filesystem::path folder = std::filesystem::path(dir / "out") / SubfolderName(Subfolder::Sprites);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  if (c.produced == Produced::NotEncoded) {
    EXPECT_TRUE(names.empty()) << names.front();
  } else {
    ASSERT_EQ(names, std::vector<std::string>{"a"});
    const auto size = std::filesystem::file_size(folder / "a");
    EXPECT_EQ(size, c.produced == Produced::Complete ? sink.bytes.size() : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, EncodedContentResult,
    ::testing::Values(
        EncodedCase{"png", Encoder::Png, 3, 2, 0, {}, Produced::Complete, WriteFailure::None, 0},
        EncodedCase{"png_of_no_pixels", Encoder::Png, 0, 2, 0, {}, Produced::NotEncoded,
                    WriteFailure::Other, ENOMEM},
        EncodedCase{"webp", Encoder::Webp, 3, 2, 2, {}, Produced::Complete, WriteFailure::None, 0},
        EncodedCase{"webp_of_no_pixels", Encoder::Webp, 0, 2, 2, {}, Produced::NotEncoded,
                    WriteFailure::Other, ENOMEM},
        EncodedCase{"webp_wider_than_the_format", Encoder::Webp, kLargestWebpSide + 1, 1, 1, {},
                    Produced::NotEncoded, WriteFailure::Other, ENOMEM},
        EncodedCase{"webp_with_a_frame_not_had", Encoder::Webp, 3, 2, 3, 1, Produced::Damaged,
                    WriteFailure::Damaged, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A sink that refuses a write is the write's failure, not the encoder's.
TEST(EncodedContent, ASinkThatRefusesAWriteIsWriteFailed) {
  const PngImage image{4, 4, true, std::nullopt};
  PatternRows rows(4);
  MemorySink png_sink(8);
  EXPECT_EQ(PngContent(image, rows).Produce(png_sink), Produced::WriteFailed);

  const WebpAnimation animation{4, 4, 2, 33};
  PatternFrames frames(4 * 4 * 4, std::nullopt);
  MemorySink webp_sink(8);
  EXPECT_EQ(WebpAnimationContent(animation, frames).Produce(webp_sink), Produced::WriteFailed);
}

}  // namespace
}  // namespace korvane
