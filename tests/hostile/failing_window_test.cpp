// A window operation that fails in the middle of the walk: once (the window refused one
// update), or for good (the window has gone, as when it is closed during a run and every
// later operation fails). Either way every file written so far is complete, nothing is
// written after the failure, and nothing outside the resource folder is touched.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "eight_items.h"
#include "gm6_fixture.h"
#include "hostile_run.h"

namespace korvane::hostile {
namespace {

struct FailingOperationCase {
  const char* name;
  const char* operation;  // the operation that fails, as the recording window names it
  bool window_gone;       // every operation from then on fails as well
  std::size_t files;      // files on disk afterwards: the first ones of kEightFiles
  std::size_t lines;      // log lines issued, the failing one included
  int counted;            // the summary's count, when the window is still there to show it
};

void PrintTo(const FailingOperationCase& c, std::ostream* os) { *os << c.name; }

using FailingWindowOperationTest = EightItemsTest<FailingOperationCase>;

TEST_P(FailingWindowOperationTest, StopsTheWalkWithEveryWrittenFileComplete) {
  const auto& c = GetParam();
  bool failed = false;
  run_.window.after_operation = [&](const std::string& op) {
    if ((failed && c.window_gone) || (!failed && op == c.operation)) {
      failed = true;
      throw std::runtime_error("the window refused " + op);
    }
  };

  RunOutcome outcome = RunOutcome::WalkCompleted;
  if (c.window_gone) {
    // The walk stops; its finishing steps, the unexpected-error box and the final step are
    // each tried and fail, and the last failure reaches the caller.
    EXPECT_THROW(run_.Run(), std::runtime_error);
  } else {
    outcome = run_.Run();
  }

  ASSERT_TRUE(failed) << c.operation << " was never issued";
  EXPECT_EQ(run_.window.LogLines(),
            std::vector<std::string>(kEightLines.begin(), kEightLines.begin() + c.lines));
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i < c.files; ++i) expected.insert(kEightFiles[i]);
  EXPECT_EQ(HostileRun::Readable(run_.ResourceFiles()), HostileRun::Readable(expected));
  if (c.window_gone) {
    const auto& ops = run_.window.operations;
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[ops.size() - 3], "pbar.pos " + std::to_string(run_.window.maximum));
    EXPECT_EQ(ops[ops.size() - 2].rfind("box unexpected-error Korvane|", 0), 0u) << ops[ops.size() - 2];
    EXPECT_EQ(ops.back(), "enable BOpen");
  } else {
    // One refused update ends the walk as a read failure would: full bar, the summary of
    // the items logged and counted before it, the window given back; the project file is
    // not blamed, so no cut-short line.
    EXPECT_EQ(outcome, RunOutcome::WalkCutShort);
    run_.ExpectWalkFinished(c.counted, 0, HostileRun::Ending::Interrupted);
  }
  run_.ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    DuringTheWalk, FailingWindowOperationTest,
    ::testing::Values(
        // The icon's file is written before its line; the line's failure leaves it complete
        // but not counted.
        FailingOperationCase{"IconLineFailsOnce", "log.add  Jest.", false, 4, 6, 3},
        FailingOperationCase{"FirstHeadingStyleFailsOnce", "log.style bold", false, 0, 0, 0},
        FailingOperationCase{"LargeSubimageLineFailsOnce", "log.add    Subimage 0", false, 6, 11, 5},
        FailingOperationCase{"WindowGoneAtTheSoundLine", "log.add  snd_boom (snd_boom.wav)", true, 5, 8, 0},
        FailingOperationCase{"WindowGoneAtTheLargeSubimageLine", "log.add    Subimage 0", true, 6, 11, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::hostile
