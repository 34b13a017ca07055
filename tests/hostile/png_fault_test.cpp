// --png on real write failures: a full disk (a tiny tmpfs) and a read-only output folder.
// The images are converted on worker threads, but the files are written in the items'
// order: every file on disk is a whole PNG of its image, every item without one has its
// "Nie zapisano" line right after its own, and the counts agree with the disk.

#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "gm6_fixture_sections.h"
#include "hostile_run.h"
#include "image_fixture.h"

namespace korvane::hostile {
namespace {

using fixture::Block;
using fixture::Bytes;

// Pixels that deflate hardly at all, so that each PNG is about as large as its BMP.
fixture::Picture NoisePicture(std::int32_t side, std::uint32_t seed) {
  fixture::Picture picture{side, side, {}};
  std::uint32_t state = seed * 2654435761u + 7;
  for (std::int32_t i = 0; i < side * side; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    picture.pixels.push_back({static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(state >> 8),
                              static_cast<std::uint8_t>(state >> 16)});
  }
  return picture;
}

constexpr int kSprites = 12;

struct NoisyProject {
  fixture::Project project;
  std::map<std::string, fixture::Picture> pictures;  // by file below the resource folder
  std::vector<std::pair<std::string, std::string>> items;  // file, log line; in order
};

NoisyProject MakeNoisyProject() {
  NoisyProject n;
  for (int i = 0; i < kSprites; ++i) {
    const std::string name = "spr_" + std::to_string(i);
    fixture::Picture picture = NoisePicture(48, static_cast<std::uint32_t>(i));
    n.project.sprites.push_back(
        fixture::Sprite{true, name, {Block::Zlib(fixture::EncodeBmp(picture))}, {}, 48, 48});
    n.pictures["Sprity/" + name + "_0.png"] = picture;
    n.items.push_back({"Sprity/" + name + "_0.png", std::string(texts::kLineSubimage) + "0"});
  }
  return n;
}

// The log the run must give: each sprite's line and subimage line, with the note of the
// items whose file is not on disk.
std::vector<std::string> ExpectedLog(const NoisyProject& n, const std::map<std::string, std::string>& files,
                                     const char* reason) {
  std::vector<std::string> log = {texts::kHeadingLoading, texts::kLineNoBars,
                                  texts::kLineNoLoadingImage, texts::kHeadingIcon,
                                  texts::kLineIcon};
  if (!files.count("Ikona/ikona.ico")) {
    log.push_back(std::string(texts::kLineNotWrittenBefore) + reason + texts::kLineNotWrittenAfter);
  }
  log.push_back(texts::kHeadingSounds);
  log.push_back(texts::kHeadingSprites);
  for (int i = 0; i < kSprites; ++i) {
    log.push_back(" spr_" + std::to_string(i));
    const auto& [file, line] = n.items[static_cast<std::size_t>(i)];
    log.push_back(line);
    if (!files.count(file)) {
      log.push_back(std::string(texts::kLineNotWrittenBefore) + reason + texts::kLineNotWrittenAfter);
    }
  }
  log.push_back(texts::kHeadingBackgrounds);
  return log;
}

void ExpectWholePngs(const NoisyProject& n, const std::map<std::string, std::string>& files) {
  for (const auto& [path, content] : files) {
    if (path == "Ikona/ikona.ico") continue;
    ASSERT_TRUE(n.pictures.count(path)) << "unexpected file " << path;
    const fixture::DecodedPng png = fixture::DecodePng(content);
    ASSERT_TRUE(png.ok) << path << " is not a whole PNG";
    const fixture::Picture& picture = n.pictures.at(path);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      ASSERT_EQ((fixture::Rgb{png.rgba[4 * i], png.rgba[4 * i + 1], png.rgba[4 * i + 2]}),
                picture.pixels[i])
          << path << " pixel " << i;
    }
  }
}

RunOptions Png() {
  RunOptions options;
  options.png = true;
  return options;
}

TEST(PngFullDisk, EveryFileIsAWholePngOrAbsentAndNamed) {
  HostileRun run;
  if (::unshare(CLONE_NEWNS) != 0) {
    GTEST_SKIP() << "no private mount namespace (" << std::strerror(errno) << ")";
  }
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  // About five of the twelve 7 KiB images fit.
  ASSERT_EQ(::mount("korvane-full", run.output().c_str(), "tmpfs", 0, "size=40k"), 0)
      << std::strerror(errno);
  const NoisyProject n = MakeNoisyProject();
  run.WriteProject(fixture::Serialize(n.project));

  EXPECT_EQ(run.Run(Png()), RunOutcome::WalkNotAllWritten);

  const auto files = run.ResourceFiles();  // temporary files would be listed too
  ExpectWholePngs(n, files);
  const int written = static_cast<int>(files.size());
  EXPECT_GT(written, 1) << "nothing fitted";
  EXPECT_LT(written, kSprites + 1) << "the disk did not fill up";
  EXPECT_EQ(run.window.LogLines(), ExpectedLog(n, files, "brak miejsca na dysku"));
  run.ExpectWalkFinished(written, kSprites + 1 - written);
  run.ExpectOutsideUnchanged();
  ::umount2(run.output().c_str(), MNT_DETACH);
}

TEST(PngReadOnlyOutput, EveryImageIsNamedAndNothingIsWritten) {
  HostileRun run;
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace";
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  const NoisyProject n = MakeNoisyProject();
  run.WriteProject(fixture::Serialize(n.project));
  ASSERT_EQ(::mount(run.output().c_str(), run.output().c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount(nullptr, run.output().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr), 0)
      << std::strerror(errno);

  EXPECT_EQ(run.Run(Png()), RunOutcome::WalkNotAllWritten);

  EXPECT_EQ(run.window.LogLines(), ExpectedLog(n, {}, "brak dostępu"));
  run.ExpectWalkFinished(0, kSprites + 1);
  EXPECT_TRUE(run.ResourceFiles().empty());
  ::umount2(run.output().c_str(), MNT_DETACH);
}

class PngEmptyImageBlock : public ::testing::TestWithParam<std::int32_t> {};

// Image blocks of length 0 (a sprite's two frames, a background's image) with --png and
// --everything, which keeps them for the pictures it draws: each is its own empty file, the
// walk reads on to the end, and nothing reads from the absent bytes (the sanitizers' build
// runs this too).
TEST_P(PngEmptyImageBlock, IsAnEmptyFileAndTheWalkGoesOn) {
  HostileRun run(GetParam());
  fixture::Project project = fixture::CompleteProject(GetParam());
  project.sections = fixture::CompleteSections(GetParam());
  project.sprites[0].subimages = {Block::Raw(""), Block::Raw("")};
  project.backgrounds[0].images = {Block::Raw("")};
  run.WriteProject(fixture::Serialize(project));
  RunOptions options = Png();
  options.everything = true;

  const RunResult result = run.RunWith(options);

  EXPECT_TRUE(result.outcome == RunOutcome::WalkCompleted ||
              result.outcome == RunOutcome::WalkNotAllWritten)
      << static_cast<int>(result.outcome) << " " << result.walk.stop_reason;
  const auto files = fixture::FilesBelow(run.resource());  // as stored, in 8.x too
  for (const char* image : {"Sprity/spr_hero_0.bmp", "Sprity/spr_hero_1.bmp",
                            "Backgroundy/bg_sky.bmp"}) {
    const auto found = files.find(image);
    ASSERT_NE(found, files.end()) << image;
    EXPECT_EQ(found->second, "") << image;
  }
  run.ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Versions, PngEmptyImageBlock, ::testing::ValuesIn(fixture::kAllVersions));

}  // namespace
}  // namespace korvane::hostile
