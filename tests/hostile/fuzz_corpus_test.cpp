// The fuzz targets' checks, replayed in the normal test suite on the whole seed corpus and
// on every input a campaign found and kept (fuzz/regressions/TARGET), plus the checks' own
// instruments: a check that cannot see a broken promise would let every input pass.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "allocation_watch.h"
#include "run/extraction_run.h"
#include "recording_window.h"
#include "checks.h"
#include "gm6_fixture.h"
#include "scratch.h"
#include "seeds.h"
#include "writer_calls.h"

namespace korvane::hostile {
namespace {

struct Corpus {
  const char* target;
  std::vector<Seed> (*seeds)();
  Findings (*check)(std::string_view);
};

void PrintTo(const Corpus& c, std::ostream* os) { *os << c.target; }

class FuzzCorpusTest : public ::testing::TestWithParam<Corpus> {};

TEST_P(FuzzCorpusTest, EverySeedAndKeptInputKeepsEveryPromise) {
  const Corpus& corpus = GetParam();
  std::vector<Seed> inputs = corpus.seeds();
  const std::string kept = std::string(KORVANE_REGRESSIONS) + "/" + corpus.target;
  if (std::filesystem::is_directory(kept)) {
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
      inputs.push_back({"kept " + entry.path().filename().string(), FileBytes(entry.path().string())});
    }
  }
  ASSERT_GT(inputs.size(), 10u);
  for (const Seed& input : inputs) {
    const Findings findings = corpus.check(input.bytes);
    std::string report;
    for (const auto& finding : findings) report += "\n  " + finding;
    EXPECT_TRUE(findings.empty()) << input.name << ":" << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest,
                         ::testing::Values(Corpus{"run", RunSeeds, CheckWholeRun},
                                           Corpus{"block", BlockSeeds, CheckBlockWriters},
                                           Corpus{"reader", ReaderSeeds, CheckReaders},
                                           Corpus{"versions", VersionSeeds, CheckAllVersionsRun},
                                           Corpus{"bmp", BmpSeeds, CheckBmpConversion},
                                           Corpus{"model", ModelSeeds, CheckProjectModel},
                                           Corpus{"repair", RepairSeeds, CheckRepair}),
                         [](const auto& info) { return std::string(info.param.target); });

// The reference that the writers' files are compared with.
struct InflationCase {
  const char* name;
  fixture::Block block;
  fixture::Bytes content;
};

void PrintTo(const InflationCase& c, std::ostream* os) { *os << c.name; }

class ExpectedInflatedContentTest : public ::testing::TestWithParam<InflationCase> {};

TEST_P(ExpectedInflatedContentTest, GivesWhatTheWriterMustLeave) {
  EXPECT_EQ(ExpectedInflatedContent(GetParam().block.bytes), GetParam().content);
}

const fixture::Bytes kDigits = "0123456789abcdefghij";

INSTANTIATE_TEST_SUITE_P(
    Streams, ExpectedInflatedContentTest,
    ::testing::Values(
        InflationCase{"Whole", fixture::Block::Zlib(kDigits), kDigits},
        InflationCase{"Trailing", fixture::Block::Zlib(kDigits).Trailing("junk"), kDigits},
        InflationCase{"DamagedHeader", fixture::Block::Zlib(kDigits).DamageHeader(), ""},
        InflationCase{"WrongAdler", fixture::Block::Zlib(kDigits).WrongAdler(), ""},
        // A stored stream: 2 header bytes, 5 bytes of block header, then the bytes as they are.
        InflationCase{"CutShort", fixture::Block::Zlib(kDigits, 0).CutShort(2 + 5 + 7), "0123456"},
        InflationCase{"Empty", fixture::Block::Raw(""), ""},
        InflationCase{"NotZlib", fixture::Block::Raw("plain bytes"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Long names are joined into file names and log lines; no single allocation of the run may
// exceed the project file's size plus the slack for that (table: which names are long).
struct LongNamesCase {
  const char* name;
  bool sound, stored, sprite, background;
};

void PrintTo(const LongNamesCase& c, std::ostream* os) { *os << c.name; }

class AllocationBoundTest : public ::testing::TestWithParam<LongNamesCase> {};

TEST_P(AllocationBoundTest, LongNamesCostNoMoreThanTheFileSize) {
  if (!AllocationWatch::Available()) GTEST_SKIP() << "allocations are watched only under AddressSanitizer";
  const auto& c = GetParam();
  const fixture::Bytes long_name(100000, 'n');
  fixture::Project p = fixture::CompleteProject();
  if (c.sound) p.sounds[0].name = long_name;
  if (c.stored) p.sounds[0].stored_name = long_name;
  if (c.sprite) p.sprites[0].name = long_name;
  if (c.background) p.backgrounds[0].name = long_name;
  const Findings findings = CheckWholeRun(fixture::Serialize(p));
  std::string report;
  for (const auto& finding : findings) report += "\n  " + finding;
  EXPECT_TRUE(findings.empty()) << report;
}

INSTANTIATE_TEST_SUITE_P(Names, AllocationBoundTest,
                         ::testing::Values(LongNamesCase{"SoundAndStoredName", true, true, false, false},
                                           LongNamesCase{"Sprite", false, false, true, false},
                                           LongNamesCase{"Background", false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The checks see the files of a run through the output that RecordingRunOptions puts in
// place; without it they would see none and compare nothing.
TEST(CheckInstruments, TheRecordingOutputSeesEveryFileOfARunAndItsResult) {
  ScratchFolder root("instruments");
  ::mkdir((root / "out").c_str(), 0777);
  fixture::WriteFile(root / "gra.gm6", fixture::Serialize(fixture::CompleteProject()));
  fixture::RecordingWindow window(root / "gra.gm6", root / "out");
  ClearWriterCalls();
  Execute(window, RecordingRunOptions());
  const std::string resource = root / "out/gra.gm6_(zasoby)/";
  std::vector<std::string> paths;
  for (const auto& call : WriterCalls()) {
    EXPECT_TRUE(call.result.written()) << call.path;
    paths.push_back(call.path.substr(resource.size()));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "Obrazy z loadingu/BackLoadingBar.bmp", "Obrazy z loadingu/FrontLoadingBar.bmp",
                       "Obrazy z loadingu/LoadingImage.bmp", "Ikona/ikona.ico", "Soundy/snd_boom--boom.wav",
                       "Sprity/spr_hero_0.bmp", "Sprity/spr_hero_1.bmp", "Backgroundy/bg_sky.bmp"}));
  ClearWriterCalls();
  RemoveTree(root / "out");
  RemoveTree(root / "gra.gm6");
}

// An 8.x run's images are recorded as what they are, BGRA pixels of their declared size,
// and WrongFile accepts exactly the BMP that shows them: not one whose rows run top-down or
// whose pixel changed, nor a file for pixels that do not fill their size unless it is the
// empty file of a damaged item.
TEST(CheckInstruments, EightImagesAreRecordedAsPixelsAndOnlyTheirBmpPasses) {
  ScratchFolder root("instruments-bgra");
  ::mkdir((root / "out").c_str(), 0777);
  fixture::WriteFile(root / "gra.gmk", fixture::Serialize(fixture::CompleteProject(810)));
  fixture::RecordingWindow window(root / "gra.gmk", root / "out");
  ClearWriterCalls();
  RunOptions options = RecordingRunOptions();
  options.accepted = AcceptedVersions::All;
  EXPECT_EQ(Execute(window, options).outcome, RunOutcome::WalkCompleted);
  const std::string resource = root / "out/gra.gmk_(zasoby)/";
  std::vector<std::string> images;
  for (const auto& call : WriterCalls()) {
    if (call.kind != WriterCall::Kind::Bgra) continue;
    images.push_back(call.path.substr(resource.size()) + " " + std::to_string(call.width) + " x " +
                     std::to_string(call.height));
    EXPECT_EQ(call.block, fixture::BgraPixels(call.width, call.height)) << call.path;
    EXPECT_EQ(WrongFile(call, FileBytes(call.path)), "") << call.path;
  }
  EXPECT_EQ(images, (std::vector<std::string>{"Sprity/spr_hero_0.bmp 2 x 2",
                                              "Sprity/spr_hero_1.bmp 2 x 2",
                                              "Backgroundy/bg_sky.bmp 3 x 1"}));
  const WriterCall* sprite = nullptr;
  for (const auto& call : WriterCalls()) {
    if (call.kind == WriterCall::Kind::Bgra && !sprite) sprite = &call;
  }
  ASSERT_NE(sprite, nullptr);
  const std::string bmp = FileBytes(sprite->path);
  ASSERT_EQ(bmp.size(), 138u + 16u);
  std::string top_down = bmp;
  top_down.replace(138, 8, bmp, 146, 8).replace(146, 8, bmp, 138, 8);
  EXPECT_NE(WrongFile(*sprite, top_down), "");
  std::string changed = bmp;
  changed.back() = static_cast<char>(changed.back() ^ 1);
  EXPECT_NE(WrongFile(*sprite, changed), "");
  WriterCall short_pixels = *sprite;
  short_pixels.block.pop_back();
  EXPECT_NE(WrongFile(short_pixels, ""), "") << "not counted as damaged";
  short_pixels.result = {WriteFailure::Damaged, 0};
  EXPECT_EQ(WrongFile(short_pixels, ""), "");
  EXPECT_NE(WrongFile(short_pixels, bmp), "");
  ClearWriterCalls();
}

TEST(CheckInstruments, OpenDescriptorsSeesADescriptorLeftOpen) {
  const auto before = OpenDescriptors();
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(OpenDescriptors().size(), before.size() + 1);
  EXPECT_TRUE(OpenDescriptors().count(fd));
  ::close(fd);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(CheckInstruments, AllocationWatchSeesTheLargestAllocationButNotTheUnwatched) {
  if (!AllocationWatch::Available()) GTEST_SKIP() << "allocations are watched only under AddressSanitizer";
  std::unique_ptr<char[]> large, larger;
  {
    const WatchedScope watch;
    large = std::make_unique<char[]>(300000);
    const Unwatched bookkeeping;
    larger = std::make_unique<char[]>(900000);
  }
  EXPECT_GE(AllocationWatch::Largest(), 300000u);
  EXPECT_LT(AllocationWatch::Largest(), 900000u);
}

}  // namespace
}  // namespace korvane::hostile
