// Every fault a reader finds is one WalkFailure thrown where it is found: its kind, the byte
// offset of the field it was reading (the one the walk reports it stopped at), and its
// cause, with the failed call's error number where there was one.

#include "common/walk_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "gm6_fixture.h"
#include "failure_kind.h"
#include "reading/project_reader.h"
#include "reading/reader_layers.h"
#include "sections/field_reading.h"

namespace korvane {
namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::ByteWriter;

struct FailureCase {
  const char* name;
  Bytes file;                                    // the project file's bytes
  std::function<void(ProjectReader&)> read;      // what is read from its start
  WalkFailureKind kind;
  std::int64_t offset;  // where the failing field begins; -1: inside the compressed block
  int error = 0;
  std::string part = {};
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class WalkFailureAtTheFault : public ::testing::TestWithParam<FailureCase> {
 protected:
  fixture::TempDir dir_;
};

TEST_P(WalkFailureAtTheFault, CarriesItsKindTheFieldsOffsetAndItsCause) {
  const FailureCase& c = GetParam();
  fixture::WriteFile(dir_ / "p.gm6", c.file);
  FileReader in(dir_ / "p.gm6");
  try {
    c.read(in);
    FAIL() << "read without a failure";
  } catch (const WalkFailure& failure) {
    EXPECT_EQ(failure.kind(), c.kind) << failure.what();
    EXPECT_TRUE(failure.in_project()) << failure.what();
    // Where the walk, reading the file's reader, says it stopped.
    EXPECT_EQ(failure.offset(), in.FieldStart());
    if (c.offset >= 0) {
      EXPECT_EQ(failure.offset(), c.offset);
    } else {
      // A field inside the block: after the block's length, within its bytes.
      EXPECT_GE(failure.offset(), 4);
      EXPECT_LE(failure.offset(), static_cast<std::int64_t>(c.file.size()));
    }
    EXPECT_EQ(failure.error_number(), c.error);
    EXPECT_EQ(failure.part(), c.part);
    EXPECT_NE(std::string(failure.what()), "");
  }
}

void Int(ProjectReader& in) { in.ReadInt32(); }
void IntThenBlock(ProjectReader& in) {
  in.ReadInt32();
  BlockBuffer block;
  in.ReadBlock(block);
}
// One compressed block, read to its second field.
void TwoFieldsOfABlock(ProjectReader& file) {
  InflatingReader block(file);
  block.Open();
  block.ReadInt32();
  BlockBuffer bytes;
  block.ReadBlock(bytes);
}
// One compressed block: its first field, then past the rest of it.
void PastABlock(ProjectReader& file) {
  InflatingReader block(file);
  block.Open();
  block.ReadInt32();
  block.Skip(1 << 20);
}
// A stored block whose bytes from the 40th on, its checksum too, are overwritten.
Bytes Damaged(Block block) {
  for (std::size_t i = 40; i < block.bytes.size(); ++i) block.bytes[i] = '\xFF';
  return ByteWriter().BlockOf(block).bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WalkFailureAtTheFault,
    ::testing::Values(
        FailureCase{"negative_length", ByteWriter().Int32(7).Int32(-5).Filler(20).bytes(),
                    IntThenBlock, WalkFailureKind::Damaged, 4},
        FailureCase{"block_longer_than_the_file", ByteWriter().Int32(7).Int32(100).Filler(10).bytes(),
                    IntThenBlock, WalkFailureKind::CutShort, 4},
        FailureCase{"field_cut_short", ByteWriter().Int32(7).Int32(8).bytes().substr(0, 6),
                    [](ProjectReader& in) {
                      Int(in);
                      Int(in);
                    },
                    WalkFailureKind::CutShort, 4},
        FailureCase{"negative_length_in_a_compressed_block",
                    ByteWriter().BlockOf(Block::Zlib(ByteWriter().Int32(3).Int32(-1).Filler(30).bytes())).bytes(),
                    TwoFieldsOfABlock, WalkFailureKind::Damaged, -1},
        FailureCase{"damaged_compressed_block",
                    Damaged(Block::Zlib(ByteWriter().Int32(3).Filler(400).bytes(), 0)),
                    PastABlock, WalkFailureKind::CutShort, -1},
        FailureCase{"version_the_layout_does_not_know", ByteWriter().Int32(7).Int32(399).bytes(),
                    [](ProjectReader& in) {
                      Int(in);
                      sections::read::Version(in, 400, "script version");
                    },
                    WalkFailureKind::Layout, 4},
        FailureCase{"count_no_known_file_holds", ByteWriter().Int32(7).Int32(9).bytes(),
                    [](ProjectReader& in) {
                      Int(in);
                      sections::read::Count(in, 8, "an action", "akcja");
                    },
                    WalkFailureKind::NotEstablished, 4, 0, "akcja"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read, or opened: the failed call's error number, where no field had
// been read (the file cannot be opened) or at the field being read.
TEST(WalkFailure, AnUnreadableFileCarriesTheFailedCallsErrorNumber) {
  fixture::TempDir dir;
  std::filesystem::create_directory(dir / "folder.gm6");
  FileReader folder(dir / "folder.gm6");
  try {
    folder.ReadInt32();
    FAIL() << "a folder read as a file";
  } catch (const WalkFailure& failure) {
    EXPECT_EQ(failure.kind(), WalkFailureKind::CutShort);
    EXPECT_EQ(failure.error_number(), EISDIR);
    EXPECT_EQ(failure.offset(), 0);
    EXPECT_TRUE(failure.in_project());
  }
  try {
    FileReader missing(dir / "missing.gm6");
    FAIL() << "a missing file opened";
  } catch (const WalkFailure& failure) {
    EXPECT_EQ(failure.kind(), WalkFailureKind::NotOpened);
    EXPECT_EQ(failure.error_number(), ENOENT);
    EXPECT_EQ(failure.offset(), -1);
    EXPECT_FALSE(failure.in_project());
  }
}

}  // namespace
}  // namespace korvane
