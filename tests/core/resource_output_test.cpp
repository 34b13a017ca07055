#include "writing/resource_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include <atomic>
#include <limits>

#include "writing/output_folder.h"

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

const std::uint8_t* Data(const Bytes& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// Inflates `block` into Sprity/`name` of `output`.
WriteResult Inflate(const Bytes& block, ResourceOutput& output, std::string_view name) {
  return InflateBlockToFile(Data(block), block.size(), output, Subfolder::Sprites, {name});
}

// The names in a folder, hidden ones included.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct ZlibCase {
  const char* label;
  Bytes block;
  Bytes expected_file;
  WriteFailure failure = WriteFailure::None;
};

void PrintTo(const ZlibCase& c, std::ostream* os) { *os << c.label; }

std::vector<ZlibCase> ZlibCases() {
  const Bytes payload = Pattern(200000);  // several 61440-byte pieces
  const Bytes stream = fixture::Deflate(payload);
  // A stream cut short yields exactly what its available bytes inflate to.
  const Bytes cut = stream.substr(0, stream.size() / 2);
  const Bytes cut_output = fixture::InflateWhatIsThere(cut, payload.size());
  return {
      {"valid", stream, payload},
      {"valid_stored_uncompressed", fixture::Deflate(payload, 0), payload},
      {"trailing_bytes_ignored", Block::Zlib(payload).Trailing("garbage after the end").bytes, payload},
      {"cut_short", cut, cut_output},
      {"damaged_header", Block::Zlib(payload).DamageHeader().bytes, "", WriteFailure::Damaged},
      {"wrong_adler", Block::Zlib(payload).WrongAdler().bytes, "", WriteFailure::Damaged},
      {"damaged_deflate_data", Bytes("\x78\x9c\xff\xff\xff\xff\xff\xff", 8), "", WriteFailure::Damaged},
      {"preset_dictionary", fixture::DeflateWithDictionary(payload, "dictionary"), "", WriteFailure::Damaged},
      {"empty_block", "", ""},
      {"inflates_to_nothing", fixture::Deflate(""), ""},
      {"only_a_header", "\x78\x9c", ""},
  };
}

class InflateBlockToFileTest : public ::testing::TestWithParam<ZlibCase> {
 protected:
  fixture::TempDir dir_;
};

TEST_P(InflateBlockToFileTest, FileHoldsWhatTheStreamYieldsAndTheResultSaysWhetherItWasDamaged) {
  OutputFolder output(dir_ / "res");
  ::mkdir((dir_ / "res/Sprity").c_str(), 0777);
  fixture::WriteFile(dir_ / "res/Sprity/out.bmp", "an older file of the same name");
  const WriteResult result = Inflate(GetParam().block, output, "out.bmp");
  EXPECT_EQ(result.failure, GetParam().failure);
  EXPECT_EQ(result.empty, result.written() && GetParam().expected_file.empty());
  ASSERT_TRUE(fixture::Exists(dir_ / "res/Sprity/out.bmp"));
  EXPECT_EQ(fixture::ReadFile(dir_ / "res/Sprity/out.bmp"), GetParam().expected_file);
  EXPECT_EQ(Listing(dir_ / "res/Sprity"), std::vector<std::string>{"out.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateBlockToFileTest, ::testing::ValuesIn(ZlibCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WriteBlockToFile, WritesTheBlockUnchangedAndReplacesAnOlderFile) {
  fixture::TempDir dir;
  OutputFolder output(dir / "res");
  const Bytes icon = Pattern(100000);
  for (const Bytes& block : {icon, Bytes()}) {
    ::mkdir((dir / "res/Ikona").c_str(), 0777);
    fixture::WriteFile(dir / "res/Ikona/ikona.ico", "an older, longer file of the same name");
    const WriteResult result =
        WriteBlockToFile(Data(block), block.size(), output, Subfolder::Icon, {"ikona.ico"});
    EXPECT_TRUE(result.written());
    // Whether it holds no byte: the gallery leaves an empty file out.
    EXPECT_EQ(result.empty, block.empty());
    EXPECT_EQ(fixture::ReadFile(dir / "res/Ikona/ikona.ico"), block);
  }
}

// What stands in the way of a file, and the reason the writers give for not writing it.
// Whatever stood there is left as it was, and no temporary file stays behind.
struct BlockedCase {
  const char* label;
  std::function<void(const fixture::TempDir&)> prepare;  // lays out dir/res before the run
  std::string name;
  WriteFailure failure;
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.label; }

class BlockedWriteTest : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedWriteTest, ReportsTheReasonAndChangesNothing) {
  fixture::TempDir dir;
  ::mkdir((dir / "outside").c_str(), 0777);
  fixture::WriteFile(dir / "outside/kept.bmp", "outside");
  GetParam().prepare(dir);
  const auto before = fixture::ListTree(dir.path());
  const Bytes stream = fixture::Deflate("pixels");
  {
    OutputFolder output(dir / "res");
    EXPECT_EQ(Inflate(stream, output, GetParam().name).failure, GetParam().failure);
    EXPECT_EQ(WriteBlockToFile(Data(stream), stream.size(), output, Subfolder::Sprites,
                               {GetParam().name}).failure,
              GetParam().failure);
  }
  auto after = fixture::ListTree(dir.path());
  // The writers may make the resource folder and its subfolder; nothing else changes.
  for (const char* made : {"res", "res/Sprity"}) {
    if (!before.count(made)) after.erase(made);
  }
  EXPECT_EQ(after, before);
}

const std::string kLongName(256, 'n');

INSTANTIATE_TEST_SUITE_P(
    Obstacles, BlockedWriteTest,
    ::testing::Values(
        BlockedCase{"folder_in_place_of_the_file",
                    [](const auto& d) { fixture::MakeFolders(d / "res/Sprity/x.bmp/inner"); },
                    "x.bmp", WriteFailure::FolderInTheWay},
        BlockedCase{"link_in_place_of_the_file",
                    [](const auto& d) {
                      fixture::MakeFolders(d / "res/Sprity");
                      ASSERT_EQ(::symlink((d / "outside/kept.bmp").c_str(), (d / "res/Sprity/x.bmp").c_str()), 0);
                    },
                    "x.bmp", WriteFailure::LinkInTheWay},
        BlockedCase{"link_in_place_of_the_subfolder",
                    [](const auto& d) {
                      fixture::MakeFolders(d / "res");
                      ASSERT_EQ(::symlink((d / "outside").c_str(), (d / "res/Sprity").c_str()), 0);
                    },
                    "kept.bmp", WriteFailure::LinkInTheWay},
        BlockedCase{"link_in_place_of_the_resource_folder",
                    [](const auto& d) { ASSERT_EQ(::symlink((d / "outside").c_str(), (d / "res").c_str()), 0); },
                    "kept.bmp", WriteFailure::LinkInTheWay},
        BlockedCase{"file_in_place_of_the_subfolder",
                    [](const auto& d) {
                      fixture::MakeFolders(d / "res");
                      fixture::WriteFile(d / "res/Sprity", "a file");
                    },
                    "x.bmp", WriteFailure::NoFolder},
        BlockedCase{"resource_folder_cannot_be_made",
                    [](const auto& d) { fixture::WriteFile(d / "res", "a file"); }, "x.bmp",
                    WriteFailure::NoFolder},
        BlockedCase{"name_longer_than_any_file_name", [](const auto&) {}, kLongName,
                    WriteFailure::NameTooLong}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Writers, LeaveAFileLockedByAnotherProgramUnchanged) {
  fixture::TempDir dir;
  OutputFolder output(dir / "res");
  fixture::MakeFolders(dir / "res/Sprity");
  const std::string path = dir / "res/Sprity/held.bmp";
  fixture::WriteFile(path, "held by another program");
  const int fd = ::open(path.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  const Bytes stream = fixture::Deflate("new pixels");
  EXPECT_EQ(Inflate(stream, output, "held.bmp").failure, WriteFailure::Locked);
  EXPECT_EQ(WriteBlockToFile(Data(stream), stream.size(), output, Subfolder::Sprites, {"held.bmp"})
                .failure,
            WriteFailure::Locked);
  ::close(fd);
  EXPECT_EQ(fixture::ReadFile(path), "held by another program");
  EXPECT_EQ(Listing(dir / "res/Sprity"), std::vector<std::string>{"held.bmp"});
}

TEST(Writers, ReplaceAHardLinkedFileWithoutChangingTheOtherLink) {
  fixture::TempDir dir;
  OutputFolder output(dir / "res");
  fixture::MakeFolders(dir / "res/Sprity");
  fixture::WriteFile(dir / "snapshot.bmp", "last week's file");
  ASSERT_EQ(::link((dir / "snapshot.bmp").c_str(), (dir / "res/Sprity/a_0.bmp").c_str()), 0);
  EXPECT_TRUE(Inflate(fixture::Deflate("this week's file"), output, "a_0.bmp").written());
  EXPECT_EQ(fixture::ReadFile(dir / "res/Sprity/a_0.bmp"), "this week's file");
  EXPECT_EQ(fixture::ReadFile(dir / "snapshot.bmp"), "last week's file");
}

// Writes one piece, then does what `between` says, then writes another.
class TwoPieces final : public FileContent {
 public:
  explicit TwoPieces(std::function<void()> between) : between_(std::move(between)) {}
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override { return {}; }
  Produced Produce(FileSink& sink) const override {
    const std::uint8_t piece[] = {'a', 'b'};
    if (!sink.Write(piece, 2)) return Produced::WriteFailed;
    between_();
    return sink.Write(piece, 2) ? Produced::Complete : Produced::WriteFailed;
  }

 private:
  std::function<void()> between_;
};

TEST(Writers, AStopRequestDropsTheFileBeingWrittenAndKeepsTheOlderOne) {
  fixture::TempDir dir;
  std::atomic<bool> stop{false};
  OutputFolder output(dir / "res", &stop);
  fixture::MakeFolders(dir / "res/Sprity");
  fixture::WriteFile(dir / "res/Sprity/a_0.bmp", "complete older file");
  const WriteResult result =
      output.WriteFile(Subfolder::Sprites, {"a_0.bmp"}, TwoPieces([&] { stop = true; }));
  EXPECT_EQ(result.failure, WriteFailure::Stopped);
  EXPECT_EQ(fixture::ReadFile(dir / "res/Sprity/a_0.bmp"), "complete older file");
  EXPECT_EQ(Listing(dir / "res/Sprity"), std::vector<std::string>{"a_0.bmp"});
  // Once asked to stop, no file is begun.
  EXPECT_EQ(output.WriteFile(Subfolder::Sprites, {"b_0.bmp"}, TwoPieces([] {})).failure,
            WriteFailure::Stopped);
  EXPECT_FALSE(fixture::Exists(dir / "res/Sprity/b_0.bmp"));
}

// Both ways of making a new file: unnamed (O_TMPFILE) and linked in when complete, which
// leaves no name at all behind while it is written; and, where the file system refuses
// that, under a temporary name renamed when complete.
TEST(Writers, ANewFileAppearsUnderItsNameOnlyWhenComplete) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "temporary name" : "unnamed file");
    fixture::TempDir dir;
    OutputFolder output(dir / "res");
    if (named) output.UseNamedTemporaryFiles();
    fixture::MakeFolders(dir / "res/Sprity");
    std::vector<std::string> midway;
    EXPECT_TRUE(output.WriteFile(Subfolder::Sprites, {"a_0.bmp"},
                                 TwoPieces([&] { midway = Listing(dir / "res/Sprity"); }))
                    .written());
    if (named) {
      ASSERT_EQ(midway.size(), 1u);
      EXPECT_EQ(midway[0].rfind(OutputFolder::kTemporaryPrefix, 0), 0u) << midway[0];
    } else {
      EXPECT_EQ(midway, std::vector<std::string>{});
    }
    EXPECT_EQ(fixture::ReadFile(dir / "res/Sprity/a_0.bmp"), "abab");
    EXPECT_EQ(Listing(dir / "res/Sprity"), std::vector<std::string>{"a_0.bmp"});
    struct stat info {};
    ASSERT_EQ(::stat((dir / "res/Sprity/a_0.bmp").c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  }
}

// A file that appears at the name while the unnamed file is written is replaced, as the
// rename of a named temporary replaces it; a folder that appears there stays, and the
// write fails without leaving anything behind.
TEST(Writers, AnUnnamedFileReplacesAFileThatAppearedMeanwhileButNotAFolder) {
  fixture::TempDir dir;
  OutputFolder output(dir / "res");
  fixture::MakeFolders(dir / "res/Sprity");
  EXPECT_TRUE(output.WriteFile(Subfolder::Sprites, {"a_0.bmp"}, TwoPieces([&] {
                      fixture::WriteFile(dir / "res/Sprity/a_0.bmp", "another program's");
                    })).written());
  EXPECT_EQ(fixture::ReadFile(dir / "res/Sprity/a_0.bmp"), "abab");
  const WriteResult result = output.WriteFile(Subfolder::Sprites, {"b_0.bmp"}, TwoPieces([&] {
    fixture::MakeFolders(dir / "res/Sprity/b_0.bmp");
  }));
  EXPECT_FALSE(result.written());
  EXPECT_EQ(Listing(dir / "res/Sprity"), (std::vector<std::string>{"a_0.bmp", "b_0.bmp"}));
}

// A file only added (WriteNewResourceFolderFile, the repair without --force) never replaces
// what stands at its name: neither what stood there before, nor what another program put
// there while the file was written (between the look and the link). The write fails, what
// stands there is left as it was, and nothing of the new file is left behind; with the
// name free, the file is written as any other. Both ways of making a file.
TEST(Writers, AFileOnlyAddedNeverReplacesWhatAppearedAtItsName) {
  enum class Planted { Nothing, FileBefore, FileMeanwhile, LinkMeanwhile, FolderMeanwhile };
  for (const bool named : {false, true}) {
    for (const Planted planted : {Planted::Nothing, Planted::FileBefore, Planted::FileMeanwhile,
                                  Planted::LinkMeanwhile, Planted::FolderMeanwhile}) {
      SCOPED_TRACE(std::string(named ? "temporary name, " : "unnamed file, ") +
                   std::to_string(static_cast<int>(planted)));
      fixture::TempDir dir;
      fixture::WriteFile(dir / "target", "outside");
      const std::string at = dir / "res/gra.gmk";
      OutputFolder output(dir / "res");
      if (named) output.UseNamedTemporaryFiles();
      if (planted == Planted::FileBefore) fixture::WriteFile(at, "another program's");
      const WriteResult result = output.WriteNewResourceFolderFile({"gra.gmk"}, TwoPieces([&] {
        switch (planted) {
          case Planted::FileMeanwhile: fixture::WriteFile(at, "another program's"); break;
          case Planted::LinkMeanwhile: ASSERT_EQ(::symlink((dir / "target").c_str(), at.c_str()), 0); break;
          case Planted::FolderMeanwhile: fixture::MakeFolders(at); break;
          default: break;
        }
      }));
      EXPECT_EQ(Listing(dir / "res"), std::vector<std::string>{"gra.gmk"}) << "nothing else left";
      EXPECT_EQ(fixture::ReadFile(dir / "target"), "outside");
      struct stat info {};
      ASSERT_EQ(::lstat(at.c_str(), &info), 0);
      switch (planted) {
        case Planted::Nothing:
          EXPECT_TRUE(result.written());
          EXPECT_EQ(fixture::ReadFile(at), "abab");
          break;
        case Planted::FileBefore:
        case Planted::FileMeanwhile:
          EXPECT_EQ(result.failure, WriteFailure::Other);
          EXPECT_EQ(result.error, EEXIST);
          EXPECT_EQ(fixture::ReadFile(at), "another program's");
          break;
        case Planted::LinkMeanwhile:
          EXPECT_FALSE(result.written());
          EXPECT_TRUE(S_ISLNK(info.st_mode));
          break;
        case Planted::FolderMeanwhile:
          EXPECT_FALSE(result.written());
          EXPECT_TRUE(S_ISDIR(info.st_mode));
          break;
      }
    }
  }
}

// In a folder the run made itself, names are not looked up before a file is written (only
// the run's own, claimed names are expected there). What another program puts at a name
// in the meantime is still never written through and never removed but as a rename
// removes it: a link is replaced (its target unchanged), a file is replaced, a folder stays
// and the write fails.
TEST(Writers, InAFolderTheRunMadeWhatAppearedAtANameIsReplacedButNeverFollowed) {
  fixture::TempDir dir;
  ::mkdir((dir / "outside").c_str(), 0777);
  fixture::WriteFile(dir / "outside/kept.bmp", "outside");
  OutputFolder output(dir / "res");
  const auto write = [&](const std::string& name) {
    return output.WriteFile(Subfolder::Sprites, {name}, TwoPieces([] {}));
  };
  ASSERT_TRUE(write("first_0.bmp").written());  // makes res/Sprity
  ASSERT_EQ(::symlink((dir / "outside/kept.bmp").c_str(), (dir / "res/Sprity/link_0.bmp").c_str()), 0);
  fixture::WriteFile(dir / "res/Sprity/file_0.bmp", "another program's");
  fixture::MakeFolders(dir / "res/Sprity/folder_0.bmp/inner");

  EXPECT_TRUE(write("link_0.bmp").written());
  EXPECT_TRUE(write("file_0.bmp").written());
  EXPECT_FALSE(write("folder_0.bmp").written());

  EXPECT_EQ(fixture::ReadFile(dir / "outside/kept.bmp"), "outside");
  struct stat info {};
  ASSERT_EQ(::lstat((dir / "res/Sprity/link_0.bmp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(fixture::ReadFile(dir / "res/Sprity/link_0.bmp"), "abab");
  EXPECT_EQ(fixture::ReadFile(dir / "res/Sprity/file_0.bmp"), "abab");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "res/Sprity/folder_0.bmp/inner"));
  EXPECT_EQ(Listing(dir / "res/Sprity"),
            (std::vector<std::string>{"file_0.bmp", "first_0.bmp", "folder_0.bmp", "link_0.bmp"}));
}

TEST(OutputFolder, RemovesTemporaryFilesThatAKilledRunLeftButNotThoseOfARunStillGoing) {
  fixture::TempDir dir;
  fixture::MakeFolders(dir / "res/Sprity");
  const std::string stale = dir / "res/Sprity/.korvane-part-99999-0";
  const std::string live = dir / "res/Sprity/.korvane-part-99999-1";
  fixture::WriteFile(stale, "half a file");
  fixture::WriteFile(live, "being written");
  fixture::WriteFile(dir / "res/Sprity/.hidden", "the user's own");
  const int held = ::open(live.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  {
    OutputFolder output(dir / "res");
    EXPECT_TRUE(Inflate(fixture::Deflate("x"), output, "a_0.bmp").written());
  }
  ::close(held);
  EXPECT_EQ(Listing(dir / "res/Sprity"),
            (std::vector<std::string>{".hidden", ".korvane-part-99999-1", "a_0.bmp"}));
}

struct KilledWriteCase {
  const char* label;
  const char* folder;  // below the resource folder, "" for the folder itself
  std::function<WriteResult(OutputFolder&, const FileContent&)> write;
};

void PrintTo(const KilledWriteCase& c, std::ostream* os) { *os << c.label; }

class KilledWhileWriting : public ::testing::TestWithParam<KilledWriteCase> {};

// Where the file system refuses unnamed files, a run killed (SIGKILL) while it writes a
// file leaves it under a temporary name; the next run in the same resource folder removes
// it, also when that run writes nothing into the folder it lies in (a run without
// --everything after one with it, or without --manifest). Names that only begin like a
// temporary one, and a link of the temporary pattern, stay, and the link's target too.
TEST_P(KilledWhileWriting, TheNextRunInTheFolderRemovesTheTemporaryFile) {
  fixture::TempDir dir;
  const std::string folder = dir / ("res/" + std::string(GetParam().folder));
  fixture::MakeFolders(folder);
  fixture::MakeFolders(dir / "outside");
  fixture::WriteFile(dir / "outside/target", "someone else's");
  fixture::WriteFile(folder + "/.korvane-part-notes", "the user's own");
  ASSERT_EQ(::symlink((dir / "outside/target").c_str(), (folder + "/.korvane-part-1-2").c_str()), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    OutputFolder output(dir / "res");
    output.UseNamedTemporaryFiles();
    GetParam().write(output, TwoPieces([&] {
      const char byte = 'w';
      (void)!::write(ready[1], &byte, 1);
      for (;;) ::pause();  // killed here, half written
    }));
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  const std::string left = ".korvane-part-" + std::to_string(writer) + "-0";
  const std::vector<std::string> before = Listing(folder);
  ASSERT_NE(std::find(before.begin(), before.end(), left), before.end()) << "nothing was left";

  {
    OutputFolder next(dir / "res");  // writes into another folder only
    EXPECT_TRUE(next.WriteFile(Subfolder::Icon, {"ikona.ico"}, TwoPieces([] {})).written());
  }
  std::vector<std::string> after = Listing(folder);
  after.erase(std::remove_if(after.begin(), after.end(),
                             [](const std::string& name) { return name[0] != '.'; }),
              after.end());
  EXPECT_EQ(after, (std::vector<std::string>{".korvane-part-1-2", ".korvane-part-notes"}));
  EXPECT_EQ(fixture::ReadFile(dir / "outside/target"), "someone else's");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, KilledWhileWriting,
    ::testing::Values(
        KilledWriteCase{"room_picture", "Roomy",
                        [](OutputFolder& output, const FileContent& content) {
                          return output.WriteFile(Subfolder::Rooms, {"rm_a.png"}, content);
                        }},
        KilledWriteCase{"manifest", "",
                        [](OutputFolder& output, const FileContent& content) {
                          return output.WriteResourceFolderFile({"manifest.json"}, content);
                        }}),
    [](const auto& info) { return std::string(info.param.label); });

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
  OutputFolder output(dir / "res");
  EXPECT_EQ(Inflate(out, output, "huge.bmp").failure, WriteFailure::Damaged);
  ASSERT_TRUE(fixture::Exists(dir / "res/Sprity/huge.bmp"));
  EXPECT_EQ(fixture::ReadFile(dir / "res/Sprity/huge.bmp"), "");
}

}  // namespace
}  // namespace korvane
