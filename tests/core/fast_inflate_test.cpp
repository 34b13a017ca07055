// The fast inflater against zlib: it may only say Done for a block that zlib inflates to the
// same bytes as a whole, valid stream. Every other block must go back to zlib (NotSure or
// TooLarge), so that cut-short, damaged and dictionary streams keep zlib's results.

#include "reading/fast_inflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gm6_fixture.h"

namespace korvane {
namespace {

using fixture::Block;
using fixture::Bytes;

// zlib's verdict on a block: whether it holds a whole, valid stream, and what it inflates
// to (up to `limit` bytes; past that, not whole).
struct ZlibVerdict {
  bool whole = false;
  Bytes content;
};

ZlibVerdict ZlibReading(std::string_view block, std::size_t limit) {
  ZlibVerdict verdict;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return verdict;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
  stream.avail_in = static_cast<uInt>(block.size());
  char piece[16384];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    const int status = inflate(&stream, Z_NO_FLUSH);
    verdict.content.append(piece, sizeof piece - stream.avail_out);
    if (verdict.content.size() > limit) break;
    if (status == Z_STREAM_END) {
      verdict.whole = true;
      break;
    }
    if (status != Z_OK) break;
  }
  inflateEnd(&stream);
  return verdict;
}

// What the fast inflater says of `block` with `capacity` bytes of room, checked against
// zlib: Done only for a whole stream, with zlib's bytes.
FastInflate CheckAgainstZlib(std::string_view block, std::size_t capacity) {
  const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  std::size_t produced = 0;
  const FastInflate result =
      InflateWhole(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), out.get(),
                   capacity, produced);
  const ZlibVerdict zlib = ZlibReading(block, capacity);
  if (result == FastInflate::Done) {
    EXPECT_TRUE(zlib.whole) << "the fast inflater took a block zlib does not";
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(out.get()), produced), zlib.content);
  } else if (result == FastInflate::TooLarge) {
    EXPECT_GT(ZlibReading(block, capacity + 1).content.size(), capacity);
  }
  return result;
}

Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size, '\0');
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < size; ++i) {
    // Runs and noise, as image rows have: deflate finds matches of every length.
    bytes[i] = (i / 64) % 3 == 0 ? static_cast<char>(random() & 0xff) : static_cast<char>(i / 97);
  }
  return bytes;
}

struct FastCase {
  const char* label;
  Bytes block;
  FastInflate expected;
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.label; }

std::vector<FastCase> FastCases() {
  const Bytes payload = Pattern(200000, 1);
  const Bytes stream = fixture::Deflate(payload);
  return {
      {"valid", stream, FastInflate::Done},
      {"valid_best_compression", fixture::Deflate(payload, 9), FastInflate::Done},
      {"stored_uncompressed", fixture::Deflate(payload, 0), FastInflate::Done},
      {"trailing_bytes_ignored", Block::Zlib(payload).Trailing("garbage after the end").bytes,
       FastInflate::Done},
      {"inflates_to_nothing", fixture::Deflate(""), FastInflate::Done},
      {"cut_short", stream.substr(0, stream.size() / 2), FastInflate::NotSure},
      {"cut_before_adler", stream.substr(0, stream.size() - 2), FastInflate::NotSure},
      {"damaged_header", Block::Zlib(payload).DamageHeader().bytes, FastInflate::NotSure},
      {"wrong_adler", Block::Zlib(payload).WrongAdler().bytes, FastInflate::NotSure},
      {"damaged_deflate_data", Bytes("\x78\x9c\xff\xff\xff\xff\xff\xff", 8), FastInflate::NotSure},
      {"preset_dictionary", fixture::DeflateWithDictionary(payload, "dictionary"),
       FastInflate::NotSure},
      {"empty_block", "", FastInflate::NotSure},
      {"only_a_header", "\x78\x9c", FastInflate::NotSure},
      {"raw_deflate_without_zlib_header", stream.substr(2), FastInflate::NotSure},
  };
}

class FastInflateTest : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastInflateTest, SaysDoneOnlyForAWholeValidStreamWithZlibsBytes) {
  EXPECT_EQ(CheckAgainstZlib(GetParam().block, 1 << 20), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, FastInflateTest, ::testing::ValuesIn(FastCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FastInflate, AStreamLargerThanTheRoomIsTooLargeAndExactRoomIsEnough) {
  const Bytes payload = Pattern(100000, 2);
  const Bytes stream = fixture::Deflate(payload);
  EXPECT_EQ(CheckAgainstZlib(stream, payload.size() - 1), FastInflate::TooLarge);
  EXPECT_EQ(CheckAgainstZlib(stream, payload.size()), FastInflate::Done);
  EXPECT_EQ(CheckAgainstZlib(stream, 0), FastInflate::TooLarge);
}

// Changed bytes, cuts and splices of valid streams: whatever the fast inflater accepts,
// zlib accepts with the same bytes.
TEST(FastInflate, AgreesWithZlibOnDamagedStreams) {
  std::mt19937 random(20261217);
  int done = 0;
  int not_sure = 0;
  for (int i = 0; i < 3000; ++i) {
    const Bytes payload = Pattern(1 + random() % 5000, i);
    Bytes block = fixture::Deflate(payload, static_cast<int>(random() % 10));
    switch (i % 4) {
      case 0: block[random() % block.size()] ^= static_cast<char>(1u << (random() % 8)); break;
      case 1: block.resize(random() % block.size()); break;
      case 2: block[2 + random() % (block.size() - 2)] = static_cast<char>(random()); break;
      case 3: break;  // valid
    }
    const FastInflate result = CheckAgainstZlib(block, 8192);
    (result == FastInflate::Done ? done : not_sure) += 1;
    if (::testing::Test::HasFailure()) FAIL() << "case " << i;
  }
  // Both outcomes were met: every valid stream (a quarter) is Done, most changed ones not.
  EXPECT_GE(done, 750);
  EXPECT_GE(not_sure, 1500);
}

// Every zlib stream inside the research corpus's files (wherever a zlib header may start),
// read by both inflaters. The corpus is not part of the repository: skipped without it.
std::string CorpusFolder() {
  if (const char* folder = std::getenv("KORVANE_CORPUS")) return folder;
  return KORVANE_SOURCE_DIR "/../shared/corpus";
}

TEST(FastInflate, AgreesWithZlibOnEveryStreamOfTheCorpus) {
  std::error_code error;
  if (!std::filesystem::is_directory(CorpusFolder(), error)) {
    GTEST_SKIP() << "no corpus at " << CorpusFolder();
  }
  int streams = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(CorpusFolder(), error)) {
    if (!e.is_regular_file() || e.path().extension() == ".tsv") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; at + 2 <= file.size(); ++at) {
      const auto cmf = static_cast<unsigned char>(file[at]);
      const auto flg = static_cast<unsigned char>(file[at + 1]);
      if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0) continue;
      const std::string_view rest = std::string_view(file).substr(at, 1 << 20);
      if (CheckAgainstZlib(rest, 4 << 20) == FastInflate::Done) ++streams;
      if (::testing::Test::HasFailure()) FAIL() << e.path() << " at byte " << at;
    }
  }
  RecordProperty("corpus_streams", streams);
  EXPECT_GT(streams, 0);
}

}  // namespace
}  // namespace korvane
