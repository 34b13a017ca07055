// The parts the item store is made of, each on its own: the names claimed, the bar's scale,
// the bound on how many files a project makes, and the order of window operations behind
// images in conversion.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording_window.h"
#include "common/walk_failure.h"
#include "writing/item_budget.h"
#include "writing/name_claims.h"
#include "writing/ordered_writer.h"
#include "common/file_output.h"
#include "writing/progress.h"
#include "writing/run_log.h"

namespace korvane {
namespace {

// --- NameClaims ----------------------------------------------------------------------------

struct Claim {
  enum class How { Entry, Sound, Safe } how;
  NameKind kind;
  std::string name;
  std::string stored;  // Sound only
  std::string expected;
};

struct ClaimsCase {
  const char* title;
  std::vector<Claim> claims;  // in order, each with the fragment it must get
};

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

class NameClaimsTest : public ::testing::TestWithParam<ClaimsCase> {};

TEST_P(NameClaimsTest, GivesEachClaimItsFragment) {
  NameClaims claims;
  for (const Claim& c : GetParam().claims) {
    std::string got;
    switch (c.how) {
      case Claim::How::Entry: got = claims.ClaimEntry(c.kind, c.name); break;
      case Claim::How::Sound: got = claims.ClaimSound(c.name, c.stored); break;
      case Claim::How::Safe: got = claims.ClaimSafe(c.kind, c.name); break;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

using H = Claim::How;
const std::string k254 = Repeat('a', 254);
const std::string k256 = Repeat('b', 256);

INSTANTIATE_TEST_SUITE_P(
    Cases, NameClaimsTest,
    ::testing::Values(
        ClaimsCase{"CaseInsensitiveClashes",
                   {{H::Entry, NameKind::Sprite, "Hero", "", "Hero"},
                    {H::Entry, NameKind::Sprite, "hero", "", "hero~2"},
                    {H::Entry, NameKind::Sprite, "HERO", "", "HERO~3"},
                    {H::Entry, NameKind::Sprite, "Other", "", "Other"}}},
        ClaimsCase{"KindsDoNotClash",
                   {{H::Entry, NameKind::Sprite, "tree", "", "tree"},
                    {H::Entry, NameKind::Background, "TREE", "", "TREE"},
                    {H::Entry, NameKind::Background, "tree", "", "tree~2"}}},
        // A name that looks like a suffixed one takes its place in the family: the next
        // clash skips it.
        ClaimsCase{"SuffixTakenByAName",
                   {{H::Entry, NameKind::Sprite, "a", "", "a"},
                    {H::Entry, NameKind::Sprite, "A~2", "", "A~2"},
                    {H::Entry, NameKind::Sprite, "a", "", "a~3"},
                    {H::Entry, NameKind::Sprite, "a~3", "", "a~3~2"},
                    {H::Entry, NameKind::Sprite, "A", "", "A~4"}}},
        // A sound claims its whole file name: the same name with another stored file does
        // not clash; the same stored file in other letter case does.
        ClaimsCase{"SoundsByWholeName",
                   {{H::Sound, NameKind::Sound, "snd", "x.wav", "snd"},
                    {H::Sound, NameKind::Sound, "snd", "y.wav", "snd"},
                    {H::Sound, NameKind::Sound, "SND", "X.WAV", "SND~2"},
                    {H::Sound, NameKind::Sound, "snd", "x.wav", "snd~3"},
                    {H::Sound, NameKind::Sound, "snd", "y.WAV", "snd~2"}}},
        ClaimsCase{"SafeNamesClaimedAsTheyAre",
                   {{H::Safe, NameKind::ObjectCode, "obj--Create", "", "obj--Create"},
                    {H::Safe, NameKind::ObjectCode, "OBJ--create", "", "OBJ--create~2"},
                    {H::Safe, NameKind::RoomCode, "obj--Create", "", "obj--Create"}}},
        // Too long for a file name: returned unclaimed, the same each time; a suffix that
        // makes a fragment too long is returned unclaimed too.
        ClaimsCase{"OverLongFragments",
                   {{H::Entry, NameKind::Sprite, k256, "", k256},
                    {H::Entry, NameKind::Sprite, k256, "", k256},
                    {H::Entry, NameKind::Sprite, k254, "", k254},
                    {H::Entry, NameKind::Sprite, k254, "", k254 + "~2"},
                    {H::Entry, NameKind::Sprite, k254, "", k254 + "~2"},
                    {H::Sound, NameKind::Sound, "s", Repeat('c', 252), "s"},
                    {H::Sound, NameKind::Sound, "s", Repeat('c', 252), "s~2"},
                    {H::Sound, NameKind::Sound, "s", Repeat('c', 253), "s"}}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(NameClaimsShown, ShowsLongFragmentsCut) {
  EXPECT_EQ(NameClaims::Shown(k254), k254);
  EXPECT_EQ(NameClaims::Shown(Repeat('d', 255)), Repeat('d', 255));
  EXPECT_EQ(NameClaims::Shown(k256), Repeat('b', 255) + "…");
}

// --- ProgressScale -------------------------------------------------------------------------

struct ScaleCase {
  std::int64_t size;
  std::int32_t maximum;
  std::int64_t position;
  std::int32_t value;
};

class ProgressScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ProgressScaleTest, FitsThirtyTwoBitsAndEndsFull) {
  const ScaleCase& c = GetParam();
  const ProgressScale scale(c.size);
  EXPECT_EQ(scale.maximum(), c.maximum);
  EXPECT_EQ(scale.ValueAt(c.position), c.value);
  EXPECT_EQ(scale.ValueAt(c.size), c.maximum);
  EXPECT_LE(scale.ValueAt(c.position), scale.ValueAt(c.position + 1));
}

constexpr std::int64_t k2G = std::int64_t{1} << 31;

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressScaleTest,
    ::testing::Values(ScaleCase{0, 0, 0, 0},
                      ScaleCase{1000, 1000, 500, 500},
                      ScaleCase{1000, 1000, 5000, 1000},  // a skip past the end: held
                      ScaleCase{k2G - 1, static_cast<std::int32_t>(k2G - 1), k2G - 2,
                                static_cast<std::int32_t>(k2G - 2)},
                      ScaleCase{k2G, static_cast<std::int32_t>(k2G / 2), k2G - 1,
                                static_cast<std::int32_t>(k2G / 2 - 1)},
                      ScaleCase{2 * k2G + 5, static_cast<std::int32_t>((2 * k2G + 5) >> 2), 12,
                                3},
                      ScaleCase{std::int64_t{1} << 40, static_cast<std::int32_t>(k2G / 2),
                                (std::int64_t{1} << 40) + 99, static_cast<std::int32_t>(k2G / 2)}));

// --- ItemBudget ----------------------------------------------------------------------------

struct BudgetCase {
  std::int64_t file_size;
  std::int64_t allowed;
};

class ItemBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ItemBudgetTest, EndsTheWalkOneItemPastTheBound) {
  ItemBudget budget(GetParam().file_size);
  for (std::int64_t i = 0; i < GetParam().allowed; ++i) budget.Count();
  try {
    budget.Count();
    FAIL() << "one item past the bound was counted";
  } catch (const WalkFailure& failure) {
    EXPECT_EQ(failure.kind(), WalkFailureKind::Damaged);
    EXPECT_TRUE(failure.in_project());
    EXPECT_EQ(std::string(failure.what()),
              "more items than a file of " + std::to_string(GetParam().file_size) +
                  " bytes can hold");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemBudgetTest,
                         ::testing::Values(BudgetCase{0, 16384}, BudgetCase{15, 16384},
                                           BudgetCase{16, 16385}, BudgetCase{1600, 16484}));

// --- OrderedWriter -------------------------------------------------------------------------

// Writes an image by logging its line, as the item files do after writing it.
class LoggingImages final : public OrderedWriter::ImageWriter {
 public:
  explicit LoggingImages(RunLog& log) : log_(log) {}
  void WriteImage(ImageJob& job) override {
    log_.Line("image " + job.line + (job.result == ImageJob::Result::Png ? " png" : " as-stored"));
  }

 private:
  RunLog& log_;
};

// A BGRA image of `side` x `side` pixels; a large one takes its worker a while.
std::shared_ptr<ImageJob> Image(const std::string& line, std::int32_t side) {
  auto job = std::make_shared<ImageJob>();
  job->source = ImageJob::Source::Bgra;
  job->width = side;
  job->height = side;
  job->block.Resize(static_cast<std::size_t>(side) * side * 4);
  for (std::size_t i = 0; i < job->block.size(); ++i) {
    job->block.data()[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  }
  job->line = line;
  return job;
}

class PngWalkOrderedWriter : public ::testing::Test {
 protected:
  fixture::RecordingWindow window{"p", "o"};
  RunLog log{window};
  LoggingImages images{log};
};

// Whatever the workers' pace, the window sees the operations in the order they were
// issued, the images' files among them: a slow first image holds back everything after it.
TEST_F(PngWalkOrderedWriter, KeepsOperationsInOrderBehindASlowImage) {
  OrderedWriter order(log, images);
  order.Line("first");
  order.Submit(Image("slow", 1200));
  order.Line("after slow");
  order.Heading("heading");
  order.Progress(5);
  for (int i = 0; i < 6; ++i) {
    order.Submit(Image("small " + std::to_string(i), 4));
    order.Line("line " + std::to_string(i));
  }
  order.Progress(9);
  order.Finish();
  EXPECT_FALSE(order.has_pending());
  std::vector<std::string> expected = {"log.add first",          "log.add image slow png",
                                       "log.add after slow",     "log.style bold",
                                       "log.add heading",        "log.style plain",
                                       "pbar.pos 5"};
  for (int i = 0; i < 6; ++i) {
    expected.push_back("log.add image small " + std::to_string(i) + " png");
    expected.push_back("log.add line " + std::to_string(i));
  }
  expected.push_back("pbar.pos 9");
  EXPECT_EQ(window.operations, expected);
}

// Nothing queued: every operation is performed at once, without a thread.
TEST_F(PngWalkOrderedWriter, PerformsAtOnceWithNothingQueued) {
  OrderedWriter order(log, images);
  order.Heading("h");
  order.Line("l");
  order.Progress(3);
  EXPECT_FALSE(order.has_pending());
  EXPECT_EQ(window.operations,
            (std::vector<std::string>{"log.style bold", "log.add h", "log.style plain",
                                      "log.add l", "pbar.pos 3"}));
}

// A stop found at a queued bar position ends the writing there: what came before it is
// written, what came after is dropped unwritten. (The bar's position is queued while the
// slow image is in conversion; had it been converted before, the position is shown at once
// without looking at the flag, as the walk has just looked, and everything is written.)
TEST_F(PngWalkOrderedWriter, StopsAtAQueuedPositionAndDropsTheRest) {
  std::atomic<bool> stop{false};
  OrderedWriter order(log, images, &stop);
  order.Submit(Image("one", 1500));
  order.Line("a");
  order.Progress(7);
  order.Line("b");
  order.Submit(Image("two", 4));
  stop = true;
  bool stopped = false;
  try {
    order.Finish();
  } catch (const WalkFailure& failure) {
    stopped = true;
    EXPECT_EQ(failure.kind(), WalkFailureKind::Stopped);
  }
  if (stopped) {
    EXPECT_TRUE(order.failed());
    EXPECT_TRUE(order.has_pending());
    order.Drop();
    EXPECT_FALSE(order.has_pending());
    EXPECT_EQ(window.operations,
              (std::vector<std::string>{"log.add image one png", "log.add a"}));
  } else {
    EXPECT_FALSE(order.failed());
    EXPECT_EQ(window.operations,
              (std::vector<std::string>{"log.add image one png", "log.add a", "pbar.pos 7",
                                        "log.add b", "log.add image two png"}));
  }
}

// Writes an image by noting its line.
class NotingImages final : public OrderedWriter::ImageWriter {
 public:
  void WriteImage(ImageJob& job) override { written.push_back(job.line); }
  std::vector<std::string> written;
};

// A zlib block to inflate ahead, as any run reads them.
std::shared_ptr<ImageJob> InflatedAhead(const std::string& line) {
  std::vector<std::uint8_t> content(64 * 1024);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i % 251);
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  auto job = std::make_shared<ImageJob>();
  job->source = ImageJob::Source::ZlibFile;
  job->block.Resize(size);
  EXPECT_EQ(compress(job->block.data(), &size, content.data(), static_cast<uLong>(content.size())), Z_OK);
  job->block.Extend(size);
  job->line = line;
  return job;
}

// Behind a slow image, four images are in conversion at most, so that both workers have the
// next while the walk writes the head; while a block inflated ahead is among them, two, as in
// a run without --png; two also while the images' blocks come to more than kHeldBeyondTwo;
// four again after each. Every one is written in its order.
TEST_F(PngWalkOrderedWriter, HoldsFourImagesInConversionAndTwoBesideABlockOrLargeOnes) {
  NotingImages noting;
  OrderedWriter order(log, noting);
  std::vector<std::pair<std::string, bool>> submitted;  // line, a block inflated ahead
  std::vector<std::size_t> most(5, 0);                  // by phase: the most in flight
  std::size_t phase = 0;
  auto submit = [&](std::shared_ptr<ImageJob> job) {
    const bool block = job->source == ImageJob::Source::ZlibFile;
    submitted.push_back({job->line, block});
    order.Submit(std::move(job));
    // Handed over and not yet written: in conversion, or converted and waiting their turn;
    // in phase 1, counted while the block is among them.
    const std::size_t written = noting.written.size();
    const bool beside_block =
        std::any_of(submitted.begin() + static_cast<std::ptrdiff_t>(written), submitted.end(),
                    [](const auto& s) { return s.second; });
    if (phase != 1 || beside_block) most[phase] = std::max(most[phase], submitted.size() - written);
  };
  // 800 x 800 pixels: 2.4 MiB, a while to convert, and room beside it for small ones.
  const auto slow_then_small = [&](const std::string& name, int first) {
    std::vector<std::shared_ptr<ImageJob>> small;
    for (int i = first; i < first + 6; ++i) small.push_back(Image("small " + std::to_string(i), 4));
    submit(Image(name, 800));
    for (auto& job : small) submit(std::move(job));
  };
  slow_then_small("slow 1", 0);
  order.Finish();
  phase = 1;
  submit(Image("slow 2", 800));
  submit(InflatedAhead("block"));
  for (int i = 6; i < 9; ++i) submit(Image("small " + std::to_string(i), 4));
  order.Finish();
  phase = 2;
  slow_then_small("slow 3", 9);
  order.Finish();
  phase = 3;  // 700 x 700 pixels: 1.9 MiB each, two more than kHeldBeyondTwo
  std::vector<std::shared_ptr<ImageJob>> large;  // made first: each takes a while to make
  for (int i = 0; i < 5; ++i) large.push_back(Image("large " + std::to_string(i), 700));
  for (auto& job : large) submit(std::move(job));
  order.Finish();
  phase = 4;
  slow_then_small("slow 4", 15);
  order.Finish();

  EXPECT_EQ(most[0], OrderedWriter::kImagesInFlight);
  EXPECT_EQ(most[1], OrderedWriter::kBesideBlocks);
  EXPECT_EQ(most[2], OrderedWriter::kImagesInFlight);
  EXPECT_EQ(most[3], OrderedWriter::kBesideBlocks);
  EXPECT_EQ(most[4], OrderedWriter::kImagesInFlight);
  std::vector<std::string> lines;
  for (const auto& [line, block] : submitted) lines.push_back(line);
  EXPECT_EQ(noting.written, lines);
}

}  // namespace
}  // namespace korvane
