#include "resource_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <limits>

#include "gm6_fixture.h"

namespace korvane {
namespace {

using fixture::Block;
using fixture::Bytes;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 9));
  return bytes;
}

// A zlib stream that needs a preset dictionary.
Bytes DeflateWithDictionary(const Bytes& payload) {
  z_stream s{};
  deflateInit(&s, 6);
  const char dictionary[] = "dictionary";
  deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary), sizeof dictionary - 1);
  Bytes out(deflateBound(&s, payload.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
  s.avail_in = static_cast<uInt>(payload.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

void Inflate(const Bytes& block, const std::string& path) {
  InflateBlockToFile(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), path);
}

struct ZlibCase {
  const char* label;
  Bytes block;
  Bytes expected_file;
};

void PrintTo(const ZlibCase& c, std::ostream* os) { *os << c.label; }

std::vector<ZlibCase> ZlibCases() {
  const Bytes payload = Pattern(200000);  // several 61440-byte pieces
  const Bytes stream = fixture::Deflate(payload);
  // A stream cut short yields exactly what its available bytes inflate to.
  const Bytes cut = stream.substr(0, stream.size() / 2);
  Bytes cut_output;
  {
    z_stream s{};
    inflateInit(&s);
    Bytes out(payload.size(), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(cut.data()));
    s.avail_in = static_cast<uInt>(cut.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    inflate(&s, Z_SYNC_FLUSH);
    out.resize(s.total_out);
    inflateEnd(&s);
    cut_output = out;
  }
  return {
      {"valid", stream, payload},
      {"valid_stored_uncompressed", fixture::Deflate(payload, 0), payload},
      {"trailing_bytes_ignored", Block::Zlib(payload).Trailing("garbage after the end").bytes, payload},
      {"cut_short", cut, cut_output},
      {"damaged_header", Block::Zlib(payload).DamageHeader().bytes, ""},
      {"wrong_adler", Block::Zlib(payload).WrongAdler().bytes, ""},
      {"damaged_deflate_data", Bytes("\x78\x9c\xff\xff\xff\xff\xff\xff", 8), ""},
      {"preset_dictionary", DeflateWithDictionary(payload), ""},
      {"empty_block", "", ""},
      {"inflates_to_nothing", fixture::Deflate(""), ""},
      {"only_a_header", "\x78\x9c", ""},
  };
}

class InflateBlockToFileTest : public ::testing::TestWithParam<ZlibCase> {
 protected:
  fixture::TempDir dir_;
};

TEST_P(InflateBlockToFileTest, FileHoldsWhatTheStreamYields) {
  const std::string path = dir_ / "out.bmp";
  fixture::WriteFile(path, "an older file of the same name");
  Inflate(GetParam().block, path);
  ASSERT_TRUE(fixture::Exists(path));
  EXPECT_EQ(fixture::ReadFile(path), GetParam().expected_file);
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateBlockToFileTest, ::testing::ValuesIn(ZlibCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WriteBlockToFile, WritesTheBlockUnchangedAndReplacesAnOlderFile) {
  fixture::TempDir dir;
  const Bytes icon = Pattern(100000);
  for (const Bytes& block : {icon, Bytes()}) {
    fixture::WriteFile(dir / "ikona.ico", "an older, longer file of the same name");
    WriteBlockToFile(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(),
                     dir / "ikona.ico");
    EXPECT_EQ(fixture::ReadFile(dir / "ikona.ico"), block);
  }
}

// File-system failures: the writers return normally and leave what they found.
TEST(Writers, FailQuietlyWhenTheFileCannotBeCreated) {
  fixture::TempDir dir;
  const Bytes stream = fixture::Deflate("pixels");
  const auto data = reinterpret_cast<const std::uint8_t*>(stream.data());
  ::mkdir((dir / "a_folder").c_str(), 0777);
  fixture::WriteFile(dir / "a_file", "kept");
  const std::string cases[] = {
      dir / "missing_folder/x.bmp",                  // its folder does not exist
      dir / "a_folder",                              // a folder stands where the file goes
      dir / "a_file/x.bmp",                          // a file stands where the folder goes
      dir / (std::string(300, 'n') + ".bmp"),        // a name the file system refuses
  };
  for (const std::string& path : cases) {
    InflateBlockToFile(data, stream.size(), path);
    WriteBlockToFile(data, stream.size(), path);
  }
  EXPECT_EQ(fixture::ReadFile(dir / "a_file"), "kept");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "a_folder").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_FALSE(fixture::Exists(dir / "missing_folder"));
}

TEST(Writers, LeaveAFileLockedByAnotherProgramUnchanged) {
  fixture::TempDir dir;
  const std::string path = dir / "held.bmp";
  fixture::WriteFile(path, "held by another program");
  const int fd = ::open(path.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  const Bytes stream = fixture::Deflate("new pixels");
  Inflate(stream, path);
  WriteBlockToFile(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), path);
  ::close(fd);
  EXPECT_EQ(fixture::ReadFile(path), "held by another program");
}

TEST(Writers, NeverWriteThroughASymbolicLink) {
  fixture::TempDir dir;
  ::mkdir((dir / "outside").c_str(), 0777);
  ::mkdir((dir / "res").c_str(), 0777);
  fixture::WriteFile(dir / "outside/target.bmp", "outside");
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "res/Sprity").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "outside/target.bmp").c_str(), (dir / "res/link.bmp").c_str()), 0);
  const Bytes stream = fixture::Deflate("pixels");
  Inflate(stream, dir / "res/Sprity/target.bmp");
  Inflate(stream, dir / "res/Sprity/new.bmp");
  Inflate(stream, dir / "res/link.bmp");
  EXPECT_EQ(fixture::ReadFile(dir / "outside/target.bmp"), "outside");
  EXPECT_FALSE(fixture::Exists(dir / "outside/new.bmp"));
}

TEST(InflateBlockToFile, AStreamThatInflatesPastTwoGibibytesLeavesAnEmptyFile) {
  // 2 GiB of zeros and one byte more, compressed to a few megabytes.
  z_stream s{};
  deflateInit(&s, 9);
  Bytes out;
  const Bytes zeros(1 << 20, '\0');
  Bytes chunk(1 << 16, '\0');
  const std::uint64_t total = std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (std::uint64_t fed = 0; fed < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), total - fed));
    fed += n;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    s.avail_in = static_cast<uInt>(n);
    do {
      s.next_out = reinterpret_cast<Bytef*>(chunk.data());
      s.avail_out = static_cast<uInt>(chunk.size());
      deflate(&s, fed == total ? Z_FINISH : Z_NO_FLUSH);
      out.append(chunk.data(), chunk.size() - s.avail_out);
    } while (s.avail_out == 0);
  }
  deflateEnd(&s);
  fixture::TempDir dir;
  Inflate(out, dir / "huge.bmp");
  ASSERT_TRUE(fixture::Exists(dir / "huge.bmp"));
  EXPECT_EQ(fixture::ReadFile(dir / "huge.bmp"), "");
}

TEST(CreateFolder, CreatesOneLevelAndIgnoresEveryFailure) {
  fixture::TempDir dir;
  CreateFolder(dir / "one");
  CreateFolder(dir / "one");            // exists already
  CreateFolder(dir / "missing/child");  // no intermediate folders are made
  EXPECT_TRUE(fixture::Exists(dir / "one"));
  EXPECT_FALSE(fixture::Exists(dir / "missing"));
}

}  // namespace
}  // namespace korvane
