// Small files made with spares (unnamed files made ahead, descriptors closed behind, on a
// second thread; writing/spare_files.h): what a run shows and leaves is that of a run that
// makes every file itself, under the faults where a spare could change it (inodes or space
// running out part-way, the folder removed part-way, a stop part-way); the spares
// themselves are files of their folder, held by nothing once given back. (Also run under
// ThreadSanitizer; the cases on a small tmpfs need a private mount namespace, root's: where
// none can be had, they are skipped.)

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "gm6_fixture.h"
#include "recording_window.h"
#include "run/project_walk.h"
#include "writing/spare_files.h"

namespace korvane {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Descriptors of this process open on files of `folder` that have no name (no link).
int UnnamedFilesOpen(const std::string& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    struct stat info {};
    if (!error && target.rfind(folder + "/", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && info.st_nlink == 0) {
      ++count;
    }
  }
  return count;
}

TEST(SpareFiles, GivesUnnamedFilesOfTheFolderAndHoldsNoDescriptorOnceGone) {
  TempDir dir;
  const int before = OpenDescriptors();
  const UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  {
    SpareFiles spares;
    EXPECT_FALSE(spares.Take(folder.get())) << "the first is the caller's own";
    // The thread makes the next ones; wait for one (each Take is a try, never a wait).
    UniqueFd fd;
    for (int attempt = 0; attempt < 20000 && !fd; ++attempt) {
      fd = spares.Take(folder.get());
      if (!fd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(fd) << "no spare was made";
    struct stat info {};
    ASSERT_EQ(::fstat(fd.get(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_nlink, 0u) << "a spare has no name";
    EXPECT_TRUE(fs::is_empty(dir.path()));
    ASSERT_EQ(::write(fd.get(), "abc", 3), 3);
    ASSERT_EQ(::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd.get())).c_str(),
                       folder.get(), "named", AT_SYMLINK_FOLLOW), 0)
        << std::strerror(errno);
    spares.CloseBehind(std::move(fd));
    EXPECT_EQ(ReadFile(dir / "named"), "abc");

    // Given back, the spares hold nothing.
    EXPECT_GT(UnnamedFilesOpen(fs::canonical(dir.path())), 0);
    spares.Release();
    EXPECT_EQ(UnnamedFilesOpen(fs::canonical(dir.path())), 0);
    // The thread keeps no spare for a folder released, nor for one removed since.
    const std::string sub = dir / "sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0777), 0);
    const UniqueFd removed(::open(sub.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_FALSE(spares.Take(removed.get()));
    ASSERT_EQ(::rmdir(sub.c_str()), 0);
    for (int attempt = 0; attempt < 1000; ++attempt) {
      EXPECT_FALSE(spares.Take(removed.get())) << "a spare of a removed folder";
    }
  }
  EXPECT_EQ(OpenDescriptors(), before + 1) << "only the folder's handle is left open";
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "named");
}

// Three sprites of many small subimages (none read ahead) and a background: the files of a
// folder come one after the other, then the next folder is made.
Bytes ManySmallFiles() {
  Project p;
  p.version = 600;
  for (int i = 0; i < 3; ++i) {
    Sprite sprite;
    sprite.name = "spr_" + std::to_string(i);
    for (int s = 0; s < 60; ++s) {
      sprite.subimages.push_back(
          Block::Zlib(std::string(200 + 37 * s, static_cast<char>('a' + (s + i) % 26))));
    }
    p.sprites.push_back(std::move(sprite));
  }
  Background background;
  background.name = "bg";
  background.images = {Block::Zlib(std::string(3000, 'b'))};
  p.backgrounds.push_back(std::move(background));
  return Serialize(p);
}

struct Extraction {
  Extraction(const std::string& project, const std::string& folder) : window(project, folder) {}
  RecordingWindow window;
  std::atomic<bool> stop{false};
  WalkReport report;
  std::map<std::string, Bytes> files;
};

struct FaultCase {
  const char* name;
  const char* tmpfs;  // the output folder's tmpfs mount options; none: the test's own folder
  // Set up before the run (the stop flag, the window's hook), with the run's folder.
  std::function<void(Extraction&, RunOptions&, const std::string&)> setup;
  // What shows that the fault came part-way, checked on the run with spares.
  std::function<void(const Extraction&)> part_way;
};

// Files before the fault were written and files after it were not.
void SomeWrittenSomeNot(const Extraction& run) {
  EXPECT_GT(run.report.written, 20);
  EXPECT_GT(run.report.not_written, 20);
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SpareFilesRun : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    if (GetParam().tmpfs) {
      if (::unshare(CLONE_NEWNS) != 0) {
        GTEST_SKIP() << "no private mount namespace (" << std::strerror(errno) << ")";
      }
      ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    }
    WriteFile(dir_ / "p.gm6", ManySmallFiles());
  }

  // A run into a folder of its own (`name`, of the same length for both runs, so that the
  // operations naming it compare equal), on its own tmpfs when the case has one.
  std::unique_ptr<Extraction> Extract(bool spares, const std::string& name) {
    const std::string folder = dir_ / name;
    fs::create_directories(folder);
    if (GetParam().tmpfs) {
      EXPECT_EQ(::mount("korvane-spares", folder.c_str(), "tmpfs", 0, GetParam().tmpfs), 0)
          << std::strerror(errno);
    }
    auto run = std::make_unique<Extraction>(dir_ / "p.gm6", folder);
    RunOptions options;
    options.read_ahead = spares;
    const std::string resource = folder + "/p.gm6_(zasoby)";
    if (GetParam().setup) GetParam().setup(*run, options, resource);
    run->report = ExtractResources(run->window, options);
    if (fs::exists(resource)) {
      for (const auto& entry : fs::recursive_directory_iterator(resource)) {
        run->files[fs::relative(entry.path(), resource).string()] =
            entry.is_regular_file() ? ReadFile(entry.path().string()) : "(folder)";
      }
    }
    return run;
  }

  void TearDown() override {
    for (const char* name : {"a", "b"}) ::umount2((dir_ / name).c_str(), MNT_DETACH);
  }

  TempDir dir_;
};

TEST_P(SpareFilesRun, ShowsAndLeavesWhatARunWithoutThemDoes) {
  const auto plain = Extract(false, "a");
  const auto spared = Extract(true, "b");
  EXPECT_EQ(spared->window.operations, plain->window.operations);
  EXPECT_EQ(spared->files, plain->files);
  EXPECT_EQ(spared->report.end, plain->report.end);
  EXPECT_EQ(spared->report.written, plain->report.written);
  EXPECT_EQ(spared->report.not_written, plain->report.not_written);
  GetParam().part_way(*spared);
}

// Has the window call `act` when the run adds the log line `line` for the `nth` time.
std::function<void(Extraction&, RunOptions&, const std::string&)> AtLine(
    std::string line, int nth, std::function<void(Extraction&, const std::string&)> act) {
  return [=](Extraction& run, RunOptions& options, const std::string& resource) {
    options.stop = &run.stop;
    run.window.after_operation = [=, &run, seen = 0](const std::string& op) mutable {
      if (op == "log.add " + line && ++seen == nth) act(run, resource);
    };
  };
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SpareFilesRun,
    ::testing::Values(
        // Inodes run out in the second sprite: every later file and folder fails, as it
        // would without spares, which would otherwise hold the last inodes.
        FaultCase{"InodesRunOut", "nr_inodes=100", {}, SomeWrittenSomeNot},
        // Inodes enough for every folder and file and no more: the spares made ahead for the
        // last sprite's files hold none that the next folder needs.
        FaultCase{"InodesForEveryFileExactly", "nr_inodes=187", {},
                  [](const Extraction& run) {
                    EXPECT_EQ(run.report.written, 182);
                    EXPECT_EQ(run.report.not_written, 0);
                  }},
        // Space runs out part-way.
        FaultCase{"SpaceRunsOut", "size=512k", {}, SomeWrittenSomeNot},
        // The sprites' folder is removed after a subimage: made again for the next one,
        // whatever spares were made in the removed one.
        FaultCase{"FolderRemoved", nullptr,
                  AtLine("   Subimage 30", 2,
                         [](Extraction&, const std::string& resource) {
                           fs::remove_all(resource + "/Sprity");
                         }),
                  [](const Extraction& run) {
                    // Every file was written; those removed with the folder are gone, and
                    // the files after them are in the folder made again.
                    EXPECT_EQ(run.report.not_written, 0);
                    EXPECT_EQ(run.report.written, 182);
                    EXPECT_GT(run.files.size(), 80u);
                    EXPECT_LT(run.files.size(), 120u);
                  }},
        // A stop part-way: nothing after the line it was asked at.
        FaultCase{"Stopped", nullptr,
                  AtLine("   Subimage 40", 1,
                         [](Extraction& run, const std::string&) { run.stop = true; }),
                  [](const Extraction& run) {
                    EXPECT_EQ(run.report.end, WalkEnd::Stopped);
                    EXPECT_GT(run.report.written, 20);
                    EXPECT_LT(run.report.written, 181);
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
