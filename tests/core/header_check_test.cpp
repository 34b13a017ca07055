#include "reading/header_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gm6_fixture.h"
#include "recording_window.h"
#include "common/texts.h"

namespace korvane {
namespace {

using fixture::ByteWriter;

struct HeaderCase {
  const char* label;
  fixture::Bytes bytes;
  HeaderCheck outcome;
  const char* status;  // nullptr: the status line is left as it was
  const char* cause;   // the report's cause, for the command line
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.label; }

class CheckProjectHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CheckProjectHeaderTest, OutcomeAndStatusText) {
  const HeaderCase& c = GetParam();
  fixture::TempDir dir;
  fixture::WriteFile(dir / "p.gm6", c.bytes);
  fixture::RecordingWindow window("", "");
  EXPECT_EQ(CheckProjectHeader(window, dir / "p.gm6"), c.outcome);
  if (c.status) {
    EXPECT_EQ(window.operations, std::vector<std::string>{std::string("status ") + c.status});
  } else {
    EXPECT_TRUE(window.operations.empty());
  }
  // The report tells the window exactly the same, and adds the cause.
  fixture::RecordingWindow reported("", "");
  const HeaderReport report = CheckProjectHeaderReport(reported, dir / "p.gm6");
  EXPECT_EQ(report.outcome, c.outcome);
  EXPECT_EQ(reported.operations, window.operations);
  EXPECT_EQ(report.cause, c.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CheckProjectHeaderTest,
    ::testing::Values(
        HeaderCase{"valid", ByteWriter().Int32(1234321).Int32(600).bytes(), HeaderCheck::Valid, nullptr, ""},
        HeaderCase{"valid_with_more", ByteWriter().Int32(1234321).Int32(600).Filler(50).bytes(),
                   HeaderCheck::Valid, nullptr, ""},
        HeaderCase{"seven_bytes", ByteWriter().Int32(1234321).Int32(600).bytes().substr(0, 7),
                   HeaderCheck::Unreadable, texts::kUnreadable, "only 7 bytes"},
        HeaderCase{"one_byte", "x", HeaderCheck::Unreadable, texts::kUnreadable, "only 1 byte"},
        HeaderCase{"empty", "", HeaderCheck::Unreadable, texts::kUnreadable, "empty file"},
        HeaderCase{"wrong_signature", ByteWriter().Int32(1234322).Int32(600).bytes(),
                   HeaderCheck::NotAProject, texts::kNotAProject, "signature 1234322"},
        HeaderCase{"version_601", ByteWriter().Int32(1234321).Int32(601).bytes(),
                   HeaderCheck::UnsupportedVersion, texts::kUnsupportedVersion, "version 601"},
        HeaderCase{"version_800", ByteWriter().Int32(1234321).Int32(800).bytes(),
                   HeaderCheck::UnsupportedVersion, texts::kUnsupportedVersion, "version 800"},
        HeaderCase{"signature_tested_first", ByteWriter().Int32(0).Int32(601).bytes(),
                   HeaderCheck::NotAProject, texts::kNotAProject, "signature 0"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CheckProjectHeader, MissingFileFolderOrFifoIsUnreadable) {
  fixture::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.gm6").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir / "missing.gm6", "No such file or directory"},
      {dir.path(), "Is a directory"},
      {dir / "fifo.gm6", "not a regular file"}};
  for (const auto& [path, cause] : cases) {
    fixture::RecordingWindow window("", "");
    EXPECT_EQ(CheckProjectHeader(window, path), HeaderCheck::Unreadable) << path;
    EXPECT_EQ(window.LastStatus(), texts::kUnreadable);
    EXPECT_EQ(InspectProjectHeader(path).cause, cause) << path;
  }
}

// Another process holding a write lock on the project stands for a program that holds it
// open for writing: the file cannot be read.
TEST(CheckProjectHeader, FileWriteLockedByAnotherProcessIsUnreadable) {
  fixture::TempDir dir;
  const std::string path = dir / "p.gm6";
  fixture::WriteFile(path, ByteWriter().Int32(1234321).Int32(600).bytes());
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_SETLK, &lock);
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(InspectProjectHeader(path).outcome, HeaderCheck::Unreadable);
  EXPECT_EQ(InspectProjectHeader(path).cause, "locked by another program");
  (void)!::write(done[1], &c, 1);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(InspectProjectHeader(path).outcome, HeaderCheck::Valid) << "readable once the lock is gone";
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST(CheckProjectHeader, ClosesTheFileInEveryOutcome) {
  fixture::TempDir dir;
  fixture::WriteFile(dir / "ok.gm6", ByteWriter().Int32(1234321).Int32(600).bytes());
  fixture::WriteFile(dir / "short.gm6", "1234");
  fixture::WriteFile(dir / "bad.gm6", ByteWriter().Int32(1).Int32(600).bytes());
  const auto open_descriptors = [] {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) count += ::fcntl(fd, F_GETFD) != -1;
    return count;
  };
  const int before = open_descriptors();
  for (const char* name : {"ok.gm6", "short.gm6", "bad.gm6", "missing.gm6"}) {
    InspectProjectHeader(dir / name);
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace korvane
