// Another process acting on the project file: truncating it during the run, or holding a
// lock on it. Each action happens in a child process, at a chosen moment of the run.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gm6_fixture.h"
#include "eight_items.h"
#include "hostile_run.h"

namespace korvane::hostile {
namespace {

constexpr char kCutShortLine[] = "Przerwano: plik projektu jest uszkodzony lub niekompletny.";

using fixture::Bytes;

// Runs `action` in a child process and returns its exit status.
template <typename Action>
int InChild(Action action) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(action());
  int status = -1;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The kinds of lock another program may hold on the project file: fcntl write locks (the
// classic per-process kind and the open-file-description kind) and flock locks.
enum class LockKind { PosixWrite, OpenFileWrite, FlockExclusive, FlockShared };

bool TakeLock(int fd, LockKind kind) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  switch (kind) {
    case LockKind::PosixWrite: return ::fcntl(fd, F_SETLK, &lock) == 0;
    case LockKind::OpenFileWrite: return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    case LockKind::FlockExclusive: return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    case LockKind::FlockShared: return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  }
  return false;
}

// Whether a lock of `kind` is refused because another program holds a conflicting one.
bool Refused(int fd, LockKind kind) {
  return !TakeLock(fd, kind) && (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK);
}

// A child process that holds a lock of the given kind on the file until this object goes.
class LockHolder {
 public:
  LockHolder(const std::string& path, LockKind kind) {
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      const char locked = fd >= 0 && TakeLock(fd, kind) ? 'y' : 'n';
      (void)!::write(ready[1], &locked, 1);
      char byte;
      (void)!::read(release[0], &byte, 1);  // returns when the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char locked = 'n';
    EXPECT_EQ(::read(ready[0], &locked, 1), 1);
    ::close(ready[0]);
    locked_ = locked == 'y';
  }
  ~LockHolder() {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

std::vector<std::string> FirstFiles(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(kEightFiles[i].first);
  return names;
}

std::vector<std::string> FileNames(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, content] : files) names.push_back(name);
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------------------
// Truncated by another process during the run: the walk ends at the first read that finds
// the file too short, says so, and gives the summary of what it stored and a full bar; on
// a project of each layout family.

struct TruncationCase {
  const char* name;
  const char* moment;      // the log line after which the other process truncates the file
  const char* cut_before;  // the mark the cut lies before...
  std::int64_t back;       // ...by this many bytes (the whole file: -1)
  int stored;              // items stored before the walk ends
  std::size_t lines;       // log lines added before it ends
  // The same in 8.x, where a mark inside an entry stands at the end of the entry's
  // compressed block, and a block is checked against the file's size as it is opened.
  int stored_eight;
  std::size_t lines_eight;
};

void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

class TruncatedDuringRunTest
    : public ::testing::TestWithParam<std::tuple<std::int32_t, TruncationCase>> {};

TEST_P(TruncatedDuringRunTest, TheWalkEndsWithTheSummaryOfWhatItStored) {
  const std::int32_t version = std::get<0>(GetParam());
  const TruncationCase& c = std::get<1>(GetParam());
  const int stored = IsEight(version) ? c.stored_eight : c.stored;
  const std::size_t lines = IsEight(version) ? c.lines_eight : c.lines;
  std::vector<fixture::Mark> marks;
  const Bytes bytes = fixture::Serialize(EightItems(version), &marks);
  const std::int64_t cut = c.back < 0 ? 0 : fixture::MarkOffset(marks, c.cut_before) - c.back;
  HostileRun run(version);
  run.WriteProject(bytes);
  int truncated = -1;
  run.AfterLogLine(c.moment, [&] {
    truncated = InChild([&] { return ::truncate(run.project().c_str(), cut) == 0 ? 0 : 1; });
  });

  // The moment is a line of the log; blocks inflated ahead let the reading run before the
  // log, so they are off here (a file cut short with them on: ReadAhead's tests).
  RunOptions options;
  options.read_ahead = false;
  EXPECT_EQ(run.Run(options), RunOutcome::WalkCutShort);

  EXPECT_EQ(truncated, 0);
  std::vector<std::string> expected(kEightLines.begin(), kEightLines.begin() + lines);
  expected.push_back(kCutShortLine);
  EXPECT_EQ(run.window.LogLines(), expected);
  run.ExpectWalkFinished(stored, 0, HostileRun::Ending::ProjectCutShort);
  EXPECT_EQ(run.window.maximum, static_cast<std::int32_t>(bytes.size()));
  EXPECT_EQ(FileNames(run.ResourceFiles()), Sorted(FirstFiles(static_cast<std::size_t>(stored))));
  run.ExpectOutsideUnchanged({std::string("project/") + kProject});
}

INSTANTIATE_TEST_SUITE_P(
    ByAnotherProcess, TruncatedDuringRunTest,
    ::testing::Combine(
        ::testing::ValuesIn(kFamilyVersions),
        ::testing::Values(
            // 8.x: the sprite's block cannot open; its heading is the last line.
            TruncationCase{"InsideTheNextBlock", " snd_boom (snd_boom.wav)", "sprite[0].slot[0]",
                           1000, 5, 10, 5, 9},
            TruncationCase{"ToNothing", " snd_boom (snd_boom.wav)", "", -1, 5, 10, 5, 9},
            // 8.x: the cut lies at the end of the sprite's block, which holds both subimages.
            TruncationCase{"RightAfterTheBlockJustRead", "   Subimage 0", "sprite[0].slot[0]", 0,
                           6, 11, 7, 13})),
    [](const auto& info) {
      return "V" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// ---------------------------------------------------------------------------------------
// A project file that another process holds with a write lock or an exclusive flock cannot
// be read: before the run the header check says so; taken between the header check and
// the walk, the walk cannot open the file and ends at once: the cut-short line and an
// empty summary.

struct LockCase {
  const char* name;
  LockKind kind;
  const char* moment;  // the operation at which the lock is taken; "" for before the run
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

using LockedProjectTest = EightItemsTest<LockCase>;

TEST_P(LockedProjectTest, TheFileIsNotReadAndNothingIsWritten) {
  const auto& c = GetParam();
  std::unique_ptr<LockHolder> holder;
  if (*c.moment == '\0') holder = std::make_unique<LockHolder>(run_.project(), c.kind);
  run_.window.after_operation = [&](const std::string& op) {
    if (!holder && op == c.moment) holder = std::make_unique<LockHolder>(run_.project(), c.kind);
  };

  const RunOutcome outcome = run_.Run();

  ASSERT_TRUE(holder && holder->locked());
  if (*c.moment == '\0') {
    EXPECT_EQ(outcome, RunOutcome::HeaderRejected);
    EXPECT_EQ(run_.window.operations,
              (std::vector<std::string>{"disable Logwin", std::string("status ") + texts::kUnreadable,
                                        "enable BOpen", "enable BSelect", "enable BExtract",
                                        "enable Logwin"}));
    EXPECT_FALSE(std::filesystem::exists(run_.resource()));
  } else {
    EXPECT_EQ(outcome, RunOutcome::WalkCutShort);
    // Locked between the header check and the walk: not read, and not called damaged.
    EXPECT_EQ(run_.window.LogLines(), std::vector<std::string>{texts::kLineNotReopened});
    run_.ExpectWalkFinished(0, 0, HostileRun::Ending::NotReopened);
    EXPECT_TRUE(std::filesystem::is_directory(run_.resource()));
    EXPECT_TRUE(run_.ResourceFiles().empty());
  }
  run_.ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    ByAnotherProcess, LockedProjectTest,
    ::testing::Values(LockCase{"PosixLockHeldBeforeTheRun", LockKind::PosixWrite, ""},
                      LockCase{"OpenFileLockHeldBeforeTheRun", LockKind::OpenFileWrite, ""},
                      LockCase{"ExclusiveFlockHeldBeforeTheRun", LockKind::FlockExclusive, ""},
                      LockCase{"PosixLockTakenAsTheWalkStarts", LockKind::PosixWrite, "log.clear"},
                      LockCase{"OpenFileLockTakenAsTheWalkStarts", LockKind::OpenFileWrite, "log.clear"},
                      LockCase{"ExclusiveFlockTakenAsTheWalkStarts", LockKind::FlockExclusive, "log.clear"}),
    [](const auto& info) { return std::string(info.param.name); });

// A shared flock is another reader: it refuses no one, so the run reads the file whole.
TEST(LockedProject, ASharedFlockOfAnotherProcessLetsTheRunRead) {
  HostileRun run;
  run.WriteEightItems();
  const LockHolder holder(run.project(), LockKind::FlockShared);
  ASSERT_TRUE(holder.locked());

  EXPECT_EQ(run.Run(), RunOutcome::WalkCompleted);

  EXPECT_EQ(run.window.LogLines(), kEightLines);
  run.ExpectWalkFinished(8);
  run.ExpectOutsideUnchanged();
}

// While the walk reads the file, another process cannot take a write lock or an exclusive
// flock on it.
class RefusedWhileTheWalkReadsTest : public ::testing::TestWithParam<LockKind> {};

TEST_P(RefusedWhileTheWalkReadsTest, AnotherProcessIsRefusedTheLock) {
  const LockKind kind = GetParam();
  HostileRun run;
  run.WriteEightItems();
  int child = -1;
  run.window.after_operation = [&](const std::string& op) {
    if (op != "log.add  Jest.") return;
    child = InChild([&] {
      const int fd = ::open(run.project().c_str(), O_RDWR);
      return fd >= 0 && Refused(fd, kind) ? 0 : 1;
    });
  };

  EXPECT_EQ(run.Run(), RunOutcome::WalkCompleted);

  EXPECT_EQ(child, 0) << "the other process got its lock while the walk read the file";
  EXPECT_EQ(run.window.LogLines(), kEightLines);
  run.ExpectWalkFinished(8);
  run.ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(ByAnotherProcess, RefusedWhileTheWalkReadsTest,
                         ::testing::Values(LockKind::PosixWrite, LockKind::FlockExclusive),
                         [](const auto& info) {
                           return std::string(info.param == LockKind::PosixWrite ? "PosixWriteLock"
                                                                                 : "ExclusiveFlock");
                         });

}  // namespace
}  // namespace korvane::hostile
