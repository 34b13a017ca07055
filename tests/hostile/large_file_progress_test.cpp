// Project files larger than the progress bar's 32-bit range: sparse files of up to about
// 7 GiB, built so that the walk itself jumps more than 4 GiB into them by passing over two
// huge skipped strings. The bar must rise monotonically, end full and show every position
// at one scale.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gm6_fixture.h"
#include "hostile_run.h"

namespace korvane::hostile {
namespace {

struct LargeFileCase {
  const char* name;
  std::int64_t first_hole;   // bytes of hole inside the first skipped string
  std::int64_t second_hole;  // ... and inside the second
  std::int64_t total_size;   // the file's size, the rest a hole after the last background
  int scale;                 // the power of two positions must be divided by
};

void PrintTo(const LargeFileCase& c, std::ostream* os) { *os << c.name; }

class LargeFileProgressTest : public ::testing::TestWithParam<LargeFileCase> {};

// Writes `bytes` with holes inserted at the given offsets, then extends the file to `total`;
// holes cost no disk.
void WriteSparse(const std::string& path, const fixture::Bytes& bytes,
                 const std::vector<std::pair<std::int64_t, std::int64_t>>& holes, std::int64_t total) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::int64_t from = 0, shift = 0;
  auto write_part = [&](std::int64_t to) {
    const auto size = static_cast<std::size_t>(to - from);
    ASSERT_EQ(::pwrite(fd, bytes.data() + from, size, from + shift), static_cast<ssize_t>(size));
    from = to;
  };
  for (const auto& [at, length] : holes) {
    write_part(at);
    shift += length;
  }
  write_part(static_cast<std::int64_t>(bytes.size()));
  ASSERT_EQ(::ftruncate(fd, std::max<std::int64_t>(total, from + shift)), 0);
  ::close(fd);
}

void PutInt32(fixture::Bytes& bytes, std::int64_t at, std::int64_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST_P(LargeFileProgressTest, TheBarRisesMonotonicallyAtOneScaleAndEndsFull) {
  const auto& c = GetParam();
  fixture::Project project = fixture::CompleteProject();
  project.stretch_first = "1";
  project.stretch_second = "2";
  std::vector<fixture::Mark> marks;
  fixture::Bytes bytes = fixture::Serialize(project, &marks);
  // The two skipped strings of the stretch after the icon: 16 bytes, length, "1", 12 bytes,
  // length, "2". Each is lengthened over a hole that follows its one byte.
  const std::int64_t first_length = fixture::MarkOffset(marks, "icon") + 16;
  const std::int64_t first_end = first_length + 4 + 1;
  const std::int64_t second_length = first_end + 12;
  const std::int64_t second_end = second_length + 4 + 1;
  PutInt32(bytes, first_length, 1 + c.first_hole);
  PutInt32(bytes, second_length, 1 + c.second_hole);
  HostileRun run;
  WriteSparse(run.project(), bytes, {{first_end, c.first_hole}, {second_end, c.second_hole}},
              c.total_size);
  struct stat info {};
  ASSERT_EQ(::stat(run.project().c_str(), &info), 0);
  ASSERT_EQ(info.st_size, c.total_size);
  ASSERT_LT(info.st_blocks * 512, 16 << 20) << "the file system keeps no holes";

  EXPECT_EQ(run.Run(), RunOutcome::WalkCompleted);

  run.ExpectWalkFinished(8);
  EXPECT_EQ(run.ResourceFiles().size(), 8u);
  const std::int64_t maximum = c.total_size >> c.scale;
  EXPECT_EQ(run.window.maximum, maximum);
  EXPECT_LE(maximum, INT32_MAX);
  if (c.scale > 0) {
    EXPECT_GT(c.total_size >> (c.scale - 1), INT32_MAX) << "a coarser scale than needed";
  }
  // Where the walk moves the bar: 0, every mark but the end (moved by the holes before it),
  // then full; all at the one scale.
  std::vector<std::int32_t> expected{0};
  for (const auto& mark : marks) {
    if (mark.name == "end") continue;
    std::int64_t offset = mark.offset;
    if (mark.offset >= first_end) offset += c.first_hole;
    if (mark.offset >= second_end) offset += c.second_hole;
    expected.push_back(static_cast<std::int32_t>(offset >> c.scale));
  }
  expected.push_back(static_cast<std::int32_t>(maximum));
  EXPECT_EQ(run.window.ProgressPositions(), expected);
  run.ExpectOutsideUnchanged();
}

constexpr std::int64_t k2GiB = std::int64_t{1} << 31;
constexpr std::int64_t kHugeString = INT32_MAX - 1;  // the longest skipped string, less its byte

INSTANTIATE_TEST_SUITE_P(
    Sparse, LargeFileProgressTest,
    ::testing::Values(LargeFileCase{"JustUnder2GiB", 0, 0, k2GiB - 1, 0},
                      LargeFileCase{"Exactly2GiB", 0, 0, k2GiB, 1},
                      LargeFileCase{"WalkPasses2GiB", kHugeString, 0, k2GiB + 4096, 1},
                      LargeFileCase{"WalkPasses4GiB", kHugeString, kHugeString, 2 * k2GiB + 4096, 2},
                      LargeFileCase{"WalkPasses4GiBIn7GiB", kHugeString, kHugeString, 7 * (k2GiB / 2), 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::hostile
