/*
 * Feeds hand-built byte sequences to FileReader through a real file on disk and checks the values
 * read, the position left behind and the kind of failure. Integers, names, blocks and skips share
 * one read position, so several tests read a later field to prove that the earlier one consumed
 * exactly its own bytes. The parameterized tests feed impossible lengths to both the name and the
 * block path and measure the memory requested during the refusal.
 */
#include "reading/project_reader.h"

#include <gtest/gtest.h>

#include <limits>

#include "gm6_fixture.h"
#include "failure_kind.h"
#include "largest_allocation.h"

namespace korvane {
namespace {

using fixture::ByteWriter;

class ProjectReaderTest : public ::testing::Test {
 protected:
  // The file lies in dir_, so the reader is used while the fixture lives; a second call in one
  // test writes the same path again.
  FileReader Open(const fixture::Bytes& bytes) {
    fixture::WriteFile(dir_ / "p.gm6", bytes);
    return FileReader(dir_ / "p.gm6");
  }
  fixture::TempDir dir_;
};

TEST_F(ProjectReaderTest, BlocksNamesAndSkipsLeaveThePositionAfterTheirBytes) {
  ByteWriter w;
  // The zero is the length of an empty block, and the 5 and 2 are the lengths of the raw text
  // after them, so one stream holds strings and blocks in the same length-then-bytes form.
  w.Int32(-7).String("abc").Int32(0).Int32(5).Raw("12345").String(std::string("a\0b", 3)).Int32(2).Raw("xx");
  FileReader in = Open(w.bytes());
  EXPECT_EQ(in.Size(), w.size());
  EXPECT_EQ(in.ReadInt32(), -7);
  EXPECT_EQ(in.ReadName(), "abc");
  BlockBuffer block;
  in.ReadBlock(block);
  EXPECT_EQ(block.size(), 0u);
  in.ReadBlock(block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), block.size()), "12345");
  EXPECT_EQ(in.ReadName(), std::string("a\0b", 3));  // a zero byte is an ordinary character
  in.SkipString();
  EXPECT_EQ(in.Position(), w.size());
}

TEST_F(ProjectReaderTest, SkippingPastTheEndFailsOnlyAtTheNextRead) {
  FileReader in = Open(ByteWriter().Int32(1).bytes());
  in.Skip(100);
  EXPECT_EQ(in.Position(), 100);
  EXPECT_EQ(fixture::FailureKindOf([&] { in.ReadInt32(); }), WalkFailureKind::CutShort);
}

TEST_F(ProjectReaderTest, LargeBlocksReadAcrossTheReadAheadBuffer) {
  fixture::Bytes payload(300000, '\0');
  // The i / 251 term shifts the pattern as it goes on, so a misplaced or repeated chunk is
  // unlikely to compare equal.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
  ByteWriter w;
  w.Int32(3).String(payload).String("tail");
  FileReader in = Open(w.bytes());
  EXPECT_EQ(in.ReadInt32(), 3);
  BlockBuffer block;
  in.ReadBlock(block);
  ASSERT_EQ(block.size(), payload.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), block.size()), payload);
  EXPECT_EQ(in.ReadName(), "tail");
}

struct BadLength {
  const char* label;
  std::int32_t length;
  int bytes_after;
  bool range_error;  // otherwise a read error
};

void PrintTo(const BadLength& c, std::ostream* os) { *os << c.label; }

class ProjectReaderBadLength : public ProjectReaderTest,
                               public ::testing::WithParamInterface<BadLength> {};

// The largest request the reader may make while it refuses a length: room for its own
// bookkeeping (a read-ahead, the error's message), far below every length of the table.
constexpr std::size_t kBookkeeping = 1 << 20;

TEST_P(ProjectReaderBadLength, FailsBeforeObtainingMemory) {
  const BadLength& c = GetParam();
  const fixture::Bytes file = ByteWriter().Int32(c.length).Filler(c.bytes_after).bytes();
  for (bool as_name : {false, true}) {
    SCOPED_TRACE(as_name ? "ReadName" : "ReadBlock");
    FileReader in = Open(file);
    BlockBuffer block;
    // Measuring starts after the file is built and opened; the table's 4 MiB file content would
    // itself exceed the limit.
    testing_support::LargestAllocation largest;
    auto read = [&] { as_name ? (void)in.ReadName() : in.ReadBlock(block); };
    EXPECT_EQ(fixture::FailureKindOf(read),
              c.range_error ? WalkFailureKind::Damaged : WalkFailureKind::CutShort);
    // The name's storage, or the block's, would be the length's size.
    EXPECT_LT(largest.Bytes(), kBookkeeping) << "memory was obtained for a length that cannot be read";
    EXPECT_EQ(block.size(), 0u) << "the block buffer was resized for it";
  }
}

// Negative lengths are Damaged, lengths beyond the remaining bytes CutShort. The closest miss
// declares 4 << 20 | 1 = 4,194,305 bytes where 4,194,304 follow.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ProjectReaderBadLength,
    ::testing::Values(BadLength{"minus_one", -1, 10, true},
                      BadLength{"most_negative", std::numeric_limits<std::int32_t>::min(), 10, true},
                      BadLength{"one_past_the_end", 4 << 20 | 1, 4 << 20, false},
                      BadLength{"two_gibibytes", std::numeric_limits<std::int32_t>::max(), 10, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProjectReaderTest, ALengthFieldCutShortIsACutShortFailure) {
  // Fewer bytes than the four of a length field, so the failure comes before any length is known.
  FileReader in = Open("\x05\x00");
  BlockBuffer block;
  EXPECT_EQ(fixture::FailureKindOf([&] { in.ReadBlock(block); }), WalkFailureKind::CutShort);
}

TEST_F(ProjectReaderTest, AMissingFileCannotBeOpened) {
  EXPECT_EQ(fixture::FailureKindOf([&] { FileReader(dir_ / "missing.gm6"); }),
            WalkFailureKind::NotOpened);
}

}  // namespace
}  // namespace korvane
