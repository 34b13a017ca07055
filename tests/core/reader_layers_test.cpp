/*
 * Checks the layers that sit on a FileReader: one undoes a byte substitution that depends on
 * position, the other inflates zlib blocks. The tests built on LayerTest write bytes to a
 * temporary file, open it and put the layer or the header parser on top. A layer moves the
 * position of the file beneath it, so several tests check where the file stands as well as the
 * values read. The inflating reader takes one block at a time: Open, reads, then Close before the
 * next. The substitution table and BlockBuffer are tested without a file.
 */
#include "reading/reader_layers.h"
#include "reading/encoded_header.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "failure_kind.h"
#include "gm6_fixture.h"

namespace korvane {
namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::ByteWriter;

class LayerTest : public ::testing::Test {
 protected:
  // Every call writes the same path, so a second Open in one test replaces the bytes under the
  // first reader, which must not be read after that.
  FileReader Open(const Bytes& bytes) {
    fixture::WriteFile(dir_ / "p.gmk", bytes);
    return FileReader(dir_ / "p.gmk");
  }
  fixture::TempDir dir_;
};

// The substitution table of the version-7 encoding, as an independent reading of real
// version-7 files computes it (seed 2147483647: the steps a = 153, b = 8589934).
TEST(ObfuscationTable, MatchesTheTableThatDecodesRealFiles) {
  const auto table = ObfuscatedReader::EncodingTable(2147483647);
  const std::uint8_t first[] = {0, 121, 118, 124, 115, 111, 127, 108, 105, 130, 102, 99};
  const std::uint8_t last[] = {192, 199, 193, 195, 198, 196};
  for (std::size_t k = 0; k < sizeof first; ++k) EXPECT_EQ(table[k], first[k]) << k;
  // These six are entries 250 to 255, so both ends of the table are pinned.
  for (std::size_t k = 0; k < sizeof last; ++k) EXPECT_EQ(table[250 + k], last[k]) << k;
  // A permutation that never moves 0.
  std::array<int, 256> seen{};
  for (const auto e : table) ++seen[e];
  for (const int n : seen) EXPECT_EQ(n, 1);
}

TEST_F(LayerTest, ObfuscatedReaderDecodesFromItsFirstOffsetByPosition) {
  // Plain bytes "plain" then an int32 and a name, encoded from offset 5 on.
  const Bytes plain = ByteWriter().Raw("plain").Int32(-123456).String("name").Int32(7).bytes();
  const auto table = ObfuscatedReader::EncodingTable(2147483647);
  Bytes stored = plain;
  for (std::size_t i = 5; i < stored.size(); ++i) {
    // The cast wraps the sum modulo 256, whether char is signed or not: a byte 0xFF at i = 8 gives
    // 7 or 263, both 7 as a byte, and is stored as table[7], 108.
    stored[i] = static_cast<char>(table[static_cast<std::uint8_t>(plain[i] + i)]);
  }
  FileReader file = Open(stored);
  ObfuscatedReader in(file, 2147483647, 5);
  std::uint8_t head[5];
  in.Read(head, 5);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(head), 5), "plain");
  EXPECT_EQ(in.ReadInt32(), -123456);
  EXPECT_EQ(in.ReadName(), "name");
  // The decoding reader must not read ahead: the file stands right after the name.
  EXPECT_EQ(in.Position(), file.Position());
  EXPECT_EQ(in.ReadInt32(), 7);
  EXPECT_EQ(fixture::FailureKindOf([&] { in.ReadInt32(); }), WalkFailureKind::CutShort);
}

// A compressed entry: fields of every kind, a payload larger than the reader's pieces.
Bytes Entry(const Bytes& payload) {
  return ByteWriter().Int32(1).String("spr").Filler(70000).Int32(42).String(payload).Int32(-7).bytes();
}

// A 7.0 header: the counts, the junk and the seed are plain; the game id's first byte at
// G = 20 + 4 * (N1 + N2) is plain too, and the decoding starts after it.
struct JunkCounts {
  const char* name;
  std::int32_t before;
  std::int32_t after;
};

class EncodedHeader : public LayerTest, public ::testing::WithParamInterface<JunkCounts> {};

TEST_P(EncodedHeader, GivesTheSeedAndTheFirstEncodedByteAfterThePlainOne) {
  const JunkCounts& c = GetParam();
  constexpr std::int32_t kSeed = 123456;
  ByteWriter w;
  w.Int32(1234321).Int32(701).Int32(c.before).Int32(c.after);
  // Junk before and after the seed differs from it by 1 and by 2, so a seed taken from a
  // neighbouring slot fails the test.
  for (std::int32_t i = 0; i < c.before; ++i) w.Int32(kSeed + 1);  // junk that is no seed
  w.Int32(kSeed);
  for (std::int32_t i = 0; i < c.after; ++i) w.Int32(kSeed + 2);
  w.Filler(20);  // game id, GUID
  FileReader file = Open(w.bytes());
  // Passes the first two int32 values; ReadEncodedStart expects the file at the two counts.
  file.Skip(8);
  const EncodedStart start = ReadEncodedStart(file);
  // With 3 before and 0 after, g is 32: four int32 values, three of junk and the seed. The first
  // encoded byte is then 33, while the file stays at 32 with the plain byte unread.
  const std::int64_t g = 20 + 4 * (std::int64_t{c.before} + c.after);
  EXPECT_EQ(start.seed, kSeed);
  EXPECT_EQ(start.first_encoded, g + 1);
  EXPECT_EQ(file.Position(), g);
}

// The names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Counts, EncodedHeader,
                         ::testing::Values(JunkCounts{"NoJunk", 0, 0}, JunkCounts{"BeforeOnly", 3, 0},
                                           JunkCounts{"AfterOnly", 0, 2},
                                           JunkCounts{"AsLongAsInRealFiles", 3089, 1200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayerTest, InflatingReaderReadsFieldsSkipsAndBlocksAcrossItsPieces) {
  Bytes payload;
  // The pattern repeats every 251 bytes, so a piece with a power-of-two size that is lost or
  // doubled shifts it and shows in the comparison.
  for (int i = 0; i < 300000; ++i) payload += static_cast<char>(i * 31 % 251);
  const Bytes file_bytes = ByteWriter()
                               .Int32(11)
                               .BlockOf(Block::Zlib(Entry(payload)))
                               .BlockOf(Block::Zlib(Entry("second")))
                               .Int32(99)
                               .bytes();
  FileReader file = Open(file_bytes);
  EXPECT_EQ(file.ReadInt32(), 11);
  InflatingReader in(file);
  BlockBuffer block;
  // One reader serves both blocks, so nothing of the first stream may remain after the second
  // Open.
  for (const Bytes& expected : {payload, Bytes("second")}) {
    in.Open();
    EXPECT_EQ(in.ReadInt32(), 1);
    EXPECT_EQ(in.ReadName(), "spr");
    in.Skip(70000);
    EXPECT_EQ(in.ReadInt32(), 42);
    in.ReadBlock(block);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(block.data()), block.size()), expected);
    // The bound is where the closing int32 99 starts, which the reader must not pass.
    EXPECT_LE(in.Position(), static_cast<std::int64_t>(file_bytes.size()) - 4);
    in.Close();  // the last field (-7) is left unread
  }
  EXPECT_EQ(file.ReadInt32(), 99);
}

struct BadStream {
  const char* name;
  Block block;
};

class InflatingReaderFailure : public LayerTest, public ::testing::WithParamInterface<BadStream> {};

TEST_P(InflatingReaderFailure, IsACutShortFailureAtTheFieldThatNeedsTheBytes) {
  // Eight more bytes follow the block, so the file does not end with it.
  FileReader file = Open(ByteWriter().BlockOf(GetParam().block).Filler(8).bytes());
  InflatingReader in(file);
  in.Open();
  // Where the damage shows depends on how far zlib reads ahead: at the first field or
  // later, but always as a file cut short.
  EXPECT_EQ(fixture::FailureKindOf([&] {
              in.ReadInt32();
              // Skipping 1048576 bytes asks for more than any of these streams holds, so the
              // reader has to reach the end, where a wrong checksum shows.
              in.Skip(1 << 20);
            }),
            WalkFailureKind::CutShort);
}

Bytes FiveThenMore() { return ByteWriter().Int32(5).Filler(200).bytes(); }

INSTANTIATE_TEST_SUITE_P(
    Streams, InflatingReaderFailure,
    ::testing::Values(BadStream{"EndsBeforeTheField", Block::Zlib(ByteWriter().Int32(5).Filler(50).bytes())},
                      BadStream{"CutShort", Block::Zlib(FiveThenMore(), 0).CutShort(60)},
                      BadStream{"DamagedAfterTheStart", [] {
                                  Block b = Block::Zlib(FiveThenMore(), 0);
                                  // The first 40 bytes stay as they were, so the stream begins
                                  // well and goes bad later.
                                  for (std::size_t i = 40; i < b.bytes.size(); ++i) b.bytes[i] = '\xFF';
                                  return b;
                                }()},
                      BadStream{"WrongAdler", Block::Zlib(FiveThenMore()).WrongAdler()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayerTest, AHostileLengthInsideASmallBlockFailsBeforeObtainingMemory) {
  // One length is the int32 maximum, the other a size that memory could well hold; both far exceed
  // the 40 bytes that follow.
  for (const std::int32_t length : {std::int32_t{2147483647}, std::int32_t{50000000}}) {
    FileReader file = Open(ByteWriter().BlockOf(Block::Zlib(ByteWriter().Int32(length).Filler(40).bytes())).bytes());
    InflatingReader in(file);
    in.Open();
    BlockBuffer block;
    EXPECT_EQ(fixture::FailureKindOf([&] { in.ReadBlock(block); }), WalkFailureKind::CutShort)
        << length;
    EXPECT_EQ(block.size(), 0u) << length;
  }
}

TEST_F(LayerTest, ABlockLongerThanTheFileFailsAtOpen) {
  FileReader file = Open(ByteWriter().Int32(1000).Filler(10).bytes());
  InflatingReader in(file);
  EXPECT_EQ(fixture::FailureKindOf([&] { in.Open(); }), WalkFailureKind::CutShort);
  // A negative length can't come from a cut, so it counts as Damaged, not CutShort.
  FileReader negative = Open(ByteWriter().Int32(-1).bytes());
  InflatingReader in2(negative);
  EXPECT_EQ(fixture::FailureKindOf([&] { in2.Open(); }), WalkFailureKind::Damaged);
}

TEST(BlockBufferExtend, KeepsTheBytesItHasWhileGrowing) {
  BlockBuffer block;
  block.Resize(3);
  std::copy_n("abc", 3, block.data());
  block.Extend(5000000);
  ASSERT_EQ(block.size(), 5000000u);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(block.data()), 3), "abc");
  // Extend sets the size instead of adding to it: 2 after 5000000 leaves the first two bytes.
  block.Extend(2);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(block.data()), block.size()), "ab");
}

}  // namespace
}  // namespace korvane
