// Runs on real hostile conditions: a full disk, folders removed or replaced during the run,
// names the file system refuses, obstacles and symbolic links in the output tree, a project
// file truncated or locked by another process. Every case checks what the run shows, what
// it leaves on disk, and that nothing outside the resource folder is touched; each runs on
// a project of every layout family of the format (kFamilyVersions), the same eight items.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "eight_items.h"
#include "hostile_run.h"

namespace korvane::hostile {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Project;
using Files = std::map<std::string, std::string>;

// A case of a table run on a project of each version in kFamilyVersions.
template <typename Case>
class EveryVersion : public ::testing::TestWithParam<std::tuple<std::int32_t, Case>> {
 protected:
  std::int32_t version() const { return std::get<0>(this->GetParam()); }
  const Case& Param() const { return std::get<1>(this->GetParam()); }
};

// The cases of `table` on each version, named "V600_CaseName".
template <typename Case>
auto OnEveryVersion(std::initializer_list<Case> table) {
  return ::testing::Combine(::testing::ValuesIn(kFamilyVersions), ::testing::ValuesIn(std::vector<Case>(table)));
}

struct VersionName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return "V" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
  }
};

// A case of a table run on EightItems of each version, in a sandbox of its own.
template <typename Case>
class EightItemsOnEveryVersion : public EveryVersion<Case> {
 protected:
  void SetUp() override { run_.WriteEightItems(); }
  HostileRun run_{this->version()};
};

// A test without a table, run on each version.
class OnEachVersion : public ::testing::TestWithParam<std::int32_t> {};

std::string VersionOnly(const ::testing::TestParamInfo<std::int32_t>& info) {
  return "V" + std::to_string(info.param);
}

// ---------------------------------------------------------------------------------------
// A full disk: the output folder is a tiny tmpfs mounted in a private mount namespace, so
// the condition is the kernel's own ENOSPC and nothing outside this process sees the mount.

struct FullDiskCase {
  const char* name;
  const char* options;  // tmpfs mount options
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDiskTest : public EveryVersion<FullDiskCase> {
 protected:
  void SetUp() override {
    if (::unshare(CLONE_NEWNS) != 0) {
      GTEST_SKIP() << "no private mount namespace (" << std::strerror(errno)
                   << "); needs root or CAP_SYS_ADMIN";
    }
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("korvane-full", run_.output().c_str(), "tmpfs", 0, Param().options), 0)
        << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(run_.output().c_str(), MNT_DETACH);
  }

  HostileRun run_{version()};
  bool mounted_ = false;
};

TEST_P(FullDiskTest, EveryFileIsCompleteOrAbsentAndEveryAbsentOneIsNamed) {
  run_.WriteEightItems();

  EXPECT_EQ(run_.Run(), RunOutcome::WalkNotAllWritten);

  // A write that failed part-way leaves nothing under the item's name (nor a temporary
  // file): every file on disk is whole, and each item without one has its note.
  const Files on_disk = run_.ResourceFiles();
  std::map<std::string, std::string> notes;
  for (const auto& [path, content] : kEightFiles) {
    if (!on_disk.count(path)) notes[path] = "brak miejsca na dysku";
  }
  EXPECT_FALSE(notes.empty()) << "the disk did not fill up";
  EXPECT_EQ(HostileRun::Readable(on_disk),
            HostileRun::Readable(EightFilesExcept(
                [&] {
                  std::set<std::string> missing;
                  for (const auto& [path, note] : notes) missing.insert(path);
                  return missing;
                }(),
                version())));
  EXPECT_EQ(run_.window.LogLines(), EightLinesWithNotes(notes));
  run_.ExpectWalkFinished(8 - static_cast<int>(notes.size()), static_cast<int>(notes.size()));
  run_.ExpectOutsideUnchanged();
}

using FullDiskInodes = OnEachVersion;

TEST_P(FullDiskInodes, FilesThatCannotBeCreatedAreNamedAndLeaveNothing) {
  // Four inodes: the mount's root, the resource folder, "Obrazy z loadingu" and the first
  // file. Every later folder and file creation fails with ENOSPC.
  HostileRun run(GetParam());
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace";
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  ASSERT_EQ(::mount("korvane-full", run.output().c_str(), "tmpfs", 0, "nr_inodes=4"), 0);
  run.WriteEightItems();

  EXPECT_EQ(run.Run(), RunOutcome::WalkNotAllWritten);

  std::map<std::string, std::string> notes;
  for (const auto& [path, content] : kEightFiles) notes[path] = "brak miejsca na dysku";
  notes.erase("Obrazy z loadingu/BackLoadingBar.bmp");
  EXPECT_EQ(run.window.LogLines(), EightLinesWithNotes(notes));
  run.ExpectWalkFinished(1, 7);
  EXPECT_EQ(run.ResourceFiles(), (Files{{"Obrazy z loadingu/BackLoadingBar.bmp", "back bar"}}));
  run.ExpectOutsideUnchanged();
  ::umount2(run.output().c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, FullDiskInodes, ::testing::ValuesIn(kFamilyVersions), VersionOnly);

// A file size limit (RLIMIT_FSIZE) is the same failure without root: a write past the
// limit fails with EFBIG once SIGXFSZ, which would end the process, is ignored.
using FileSizeLimit = OnEachVersion;

TEST_P(FileSizeLimit, AFileThatOutgrowsTheLimitIsNotMadeAndTheWalkGoesOn) {
  HostileRun run(GetParam());
  run.WriteEightItems();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const RunOutcome outcome = run.Run();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_EQ(outcome, RunOutcome::WalkNotAllWritten);
  EXPECT_EQ(run.window.LogLines(),
            EightLinesWithNotes({{"Sprity/spr_hero_0.bmp", "plik zbyt duży"}}));
  run.ExpectWalkFinished(7, 1);
  EXPECT_EQ(HostileRun::Readable(run.ResourceFiles()),
            HostileRun::Readable(EightFilesExcept({"Sprity/spr_hero_0.bmp"}, GetParam())));
  run.ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Rlimit, FileSizeLimit, ::testing::ValuesIn(kFamilyVersions), VersionOnly);

INSTANTIATE_TEST_SUITE_P(Tmpfs, FullDiskTest,
                         OnEveryVersion({FullDiskCase{"FullInTheLargeSubimage", "size=64k"},
                                         FullDiskCase{"FullFromTheFirstByte", "size=4k"}}),
                         VersionName());

// A read-only output folder (a read-only bind mount in a private mount namespace): nothing
// can be made, every item says so, and the files of an earlier run stay as they were.
using ReadOnlyOutput = OnEachVersion;

TEST_P(ReadOnlyOutput, EveryItemIsNamedAndAnEarlierRunsFilesStay) {
  for (const bool earlier_run : {false, true}) {
    HostileRun run(GetParam());
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace";
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    run.WriteEightItems();
    Files before;
    if (earlier_run) {
      fs::create_directories(run.resource() + "/Sprity");
      fixture::WriteFile(run.resource() + "/Sprity/spr_hero_1.bmp", "from an earlier run");
      before = run.ResourceFiles();
    }
    ASSERT_EQ(::mount(run.output().c_str(), run.output().c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, run.output().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr), 0)
        << std::strerror(errno);

    EXPECT_EQ(run.Run(), RunOutcome::WalkNotAllWritten);

    std::map<std::string, std::string> notes;
    for (const auto& [path, content] : kEightFiles) notes[path] = "brak dostępu";
    EXPECT_EQ(run.window.LogLines(), EightLinesWithNotes(notes)) << "earlier run: " << earlier_run;
    run.ExpectWalkFinished(0, 8);
    EXPECT_EQ(run.ResourceFiles(), before);
    ::umount2(run.output().c_str(), MNT_DETACH);
  }
}

INSTANTIATE_TEST_SUITE_P(BindMount, ReadOnlyOutput, ::testing::ValuesIn(kFamilyVersions),
                         VersionOnly);

// ---------------------------------------------------------------------------------------
// The output tree changed during the run, at a chosen moment: the window's hook acts on the
// real file system when the run adds a given log line.

struct ChangeDuringRunCase {
  const char* name;
  const char* moment;  // the log line after which the change is made
  std::function<void(const HostileRun&)> change;
  std::set<std::string> missing;          // files of the eight that are not on disk afterwards
  std::map<std::string, std::string> notes;  // items not written, with their reason
  std::set<std::string> changed_by_test;  // entries outside the resource folder the test changes
  bool output_remains;
};

void PrintTo(const ChangeDuringRunCase& c, std::ostream* os) { *os << c.name; }

using ChangeDuringRunTest = EightItemsOnEveryVersion<ChangeDuringRunCase>;

TEST_P(ChangeDuringRunTest, TheWalkGoesOnNamesWhatItCouldNotWriteAndWritesNothingOutside) {
  const auto& c = Param();
  bool changed = false;
  run_.AfterLogLine(c.moment, [&] {
    c.change(run_);
    changed = true;
  });

  EXPECT_EQ(run_.Run(), c.notes.empty() ? RunOutcome::WalkCompleted : RunOutcome::WalkNotAllWritten);

  EXPECT_TRUE(changed);
  EXPECT_EQ(run_.window.LogLines(), EightLinesWithNotes(c.notes));
  run_.ExpectWalkFinished(8 - static_cast<int>(c.notes.size()), static_cast<int>(c.notes.size()));
  EXPECT_EQ(fs::exists(run_.output()), c.output_remains);
  EXPECT_EQ(HostileRun::Readable(run_.ResourceFiles()),
            HostileRun::Readable(EightFilesExcept(c.missing, version())));
  run_.ExpectOutsideUnchanged(c.changed_by_test);
}

const std::set<std::string> kAll = {
    "Obrazy z loadingu/BackLoadingBar.bmp", "Obrazy z loadingu/FrontLoadingBar.bmp",
    "Obrazy z loadingu/LoadingImage.bmp",   "Ikona/ikona.ico",
    "Soundy/snd_boom--snd_boom.wav",            "Sprity/spr_hero_0.bmp",
    "Sprity/spr_hero_1.bmp",                "Backgroundy/bg_sky.bmp"};

// The four items after the icon, when the folders above their subfolders are gone.
const std::map<std::string, std::string> kAfterTheIcon = {
    {"Soundy/snd_boom--snd_boom.wav", "brak folderu"},
    {"Sprity/spr_hero_0.bmp", "brak folderu"},
    {"Sprity/spr_hero_1.bmp", "brak folderu"},
    {"Backgroundy/bg_sky.bmp", "brak folderu"}};

INSTANTIATE_TEST_SUITE_P(
    Removed, ChangeDuringRunTest,
    OnEveryVersion<ChangeDuringRunCase>({
        // The output folder goes: nothing is made after it, and it is not made again.
        ChangeDuringRunCase{"OutputFolderRemovedAfterTheIcon", " Jest.",
                            [](const HostileRun& r) { fs::remove_all(r.output()); }, kAll,
                            kAfterTheIcon, {"out"}, false},
        // The resource folder goes: its subfolders cannot be made without it.
        ChangeDuringRunCase{"ResourceFolderRemovedAfterTheIcon", " Jest.",
                            [](const HostileRun& r) { fs::remove_all(r.resource()); }, kAll,
                            kAfterTheIcon, {}, true},
        // A subfolder goes: the walk makes it again before the next file written into it.
        ChangeDuringRunCase{"SpriteFolderRemovedAfterTheFirstSubimage", "   Subimage 0",
                            [](const HostileRun& r) { fs::remove_all(r.resource() + "/Sprity"); },
                            {"Sprity/spr_hero_0.bmp"}, {}, {}, true},
        // A link to a folder outside is planted where the sprites' subfolder will be made.
        ChangeDuringRunCase{"LinkPlantedAsTheSpriteFolderDuringTheRun", " snd_boom (snd_boom.wav)",
                            [](const HostileRun& r) {
                              fs::create_directory_symlink(r.elsewhere(), r.resource() + "/Sprity");
                            },
                            {"Sprity/spr_hero_0.bmp", "Sprity/spr_hero_1.bmp"},
                            {{"Sprity/spr_hero_0.bmp", "w tym miejscu jest dowiązanie"},
                             {"Sprity/spr_hero_1.bmp", "w tym miejscu jest dowiązanie"}},
                            {}, true}}),
    VersionName());

// ---------------------------------------------------------------------------------------
// Things standing in the output tree before the run: obstacles of the wrong kind and links
// that point outside it. The run must neither write through nor change them.

struct PlantedCase {
  const char* name;
  std::function<void(const HostileRun&)> plant;
  std::map<std::string, std::string> notes;  // files of the eight that are not made, and why
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

using PlantedInOutputTreeTest = EightItemsOnEveryVersion<PlantedCase>;

TEST_P(PlantedInOutputTreeTest, TheRunNeitherWritesThroughNorChangesIt) {
  const auto& c = Param();
  fs::create_directories(run_.resource());
  c.plant(run_);
  const auto planted = ListTree(run_.resource());

  EXPECT_EQ(run_.Run(), RunOutcome::WalkNotAllWritten);

  EXPECT_EQ(run_.window.LogLines(), EightLinesWithNotes(c.notes));
  run_.ExpectWalkFinished(8 - static_cast<int>(c.notes.size()), static_cast<int>(c.notes.size()));
  run_.ExpectOutsideUnchanged();
  // What was planted is still there, unchanged.
  const auto after = ListTree(run_.resource());
  for (const auto& [path, entry] : planted) {
    const auto found = after.find(path);
    ASSERT_NE(found, after.end()) << path << " was removed";
    EXPECT_EQ(found->second.type, entry.type) << path;
    EXPECT_TRUE(found->second.content == entry.content) << path << " was changed";
  }
  // Every file of the eight that had room to be made was made, and only those.
  std::set<std::string> missing;
  for (const auto& [path, note] : c.notes) missing.insert(path);
  Files expected = EightFilesExcept(missing, version());
  Files made = run_.ResourceFiles();
  for (const auto& [path, entry] : planted) made.erase(path);
  EXPECT_EQ(HostileRun::Readable(made), HostileRun::Readable(expected));
}

void MakeFolders(const std::string& path) { fs::create_directories(path); }

constexpr const char* kLink = "w tym miejscu jest dowiązanie";

INSTANTIATE_TEST_SUITE_P(
    Obstacles, PlantedInOutputTreeTest,
    OnEveryVersion<PlantedCase>({
        PlantedCase{"FolderWhereTheIconGoes",
                    [](const HostileRun& r) {
                      MakeFolders(r.resource() + "/Ikona/ikona.ico");
                      fixture::WriteFile(r.resource() + "/Ikona/ikona.ico/inside", "kept");
                    },
                    {{"Ikona/ikona.ico", "w tym miejscu jest folder"}}},
        PlantedCase{"FileWhereTheSpriteFolderGoes",
                    [](const HostileRun& r) { fixture::WriteFile(r.resource() + "/Sprity", "kept"); },
                    {{"Sprity/spr_hero_0.bmp", "brak folderu"}, {"Sprity/spr_hero_1.bmp", "brak folderu"}}},
        PlantedCase{"FifoWhereTheBackgroundGoes",
                    [](const HostileRun& r) {
                      MakeFolders(r.resource() + "/Backgroundy");
                      ASSERT_EQ(::mkfifo((r.resource() + "/Backgroundy/bg_sky.bmp").c_str(), 0644), 0);
                    },
                    {{"Backgroundy/bg_sky.bmp", "File exists"}}}}),
    VersionName());

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedInOutputTreeTest,
    OnEveryVersion<PlantedCase>({
        PlantedCase{"SpriteFolderLinkedOutside",
                    [](const HostileRun& r) {
                      fs::create_directory_symlink(r.elsewhere(), r.resource() + "/Sprity");
                    },
                    {{"Sprity/spr_hero_0.bmp", kLink}, {"Sprity/spr_hero_1.bmp", kLink}}},
        PlantedCase{"IconFileLinkedToAFileOutside",
                    [](const HostileRun& r) {
                      MakeFolders(r.resource() + "/Ikona");
                      fs::create_symlink(r.elsewhere() + "/victim.bmp", r.resource() + "/Ikona/ikona.ico");
                    },
                    {{"Ikona/ikona.ico", kLink}}},
        PlantedCase{"SubimageLinkedToAMissingFileOutside",
                    [](const HostileRun& r) {
                      MakeFolders(r.resource() + "/Sprity");
                      fs::create_symlink(r.elsewhere() + "/new.bmp", r.resource() + "/Sprity/spr_hero_0.bmp");
                    },
                    {{"Sprity/spr_hero_0.bmp", kLink}}},
        PlantedCase{"SoundFileLinkedThroughTheLoadingFolder",
                    [](const HostileRun& r) {
                      fs::create_directory_symlink(r.elsewhere(), r.resource() + "/Obrazy z loadingu");
                      fs::create_directory_symlink(r.elsewhere(), r.resource() + "/Soundy");
                    },
                    {{"Obrazy z loadingu/BackLoadingBar.bmp", kLink},
                     {"Obrazy z loadingu/FrontLoadingBar.bmp", kLink},
                     {"Obrazy z loadingu/LoadingImage.bmp", kLink},
                     {"Soundy/snd_boom--snd_boom.wav", kLink}}}}),
    VersionName());

// ---------------------------------------------------------------------------------------
// Names longer than the file system takes (255 bytes per name on Linux): the item's line
// shows the first 255 bytes of the name and "…", a note says why no file was made, and the
// other items are written.

struct LongNameCase {
  const char* name;
  std::function<void(Project&, const Bytes&)> rename;
  const char* line;  // the log line that carries the name
  const char* line_with_long_name;  // the same line, "@" standing for the long name
  std::set<std::string> missing;
  bool stored_name = false;  // the long name is a sound's stored file name
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.name; }

using LongNameTest = EveryVersion<LongNameCase>;

TEST_P(LongNameTest, TheItemIsNamedAsNotWrittenAndTheOthersAreMade) {
  const auto& c = Param();
  if (c.stored_name && version() < 600) {
    GTEST_SKIP() << "5.x stores no file name for a sound; its name and extension stand for it";
  }
  const Bytes long_name(300, 'n');
  Project p = EightItems(version());
  c.rename(p, long_name);
  HostileRun run(version());
  run.WriteProject(fixture::Serialize(p));
  std::map<std::string, std::string> notes;
  for (const auto& path : c.missing) notes[path] = "zbyt długa nazwa";
  std::vector<std::string> lines = EightLinesWithNotes(notes);
  for (auto& line : lines) {
    if (line != c.line) continue;
    line = c.line_with_long_name;
    line.replace(line.find('@'), 1, long_name.substr(0, 255) + "…");
  }

  EXPECT_EQ(run.Run(), RunOutcome::WalkNotAllWritten);

  EXPECT_EQ(run.window.LogLines(), lines);
  run.ExpectWalkFinished(8 - static_cast<int>(notes.size()), static_cast<int>(notes.size()));
  EXPECT_EQ(HostileRun::Readable(run.ResourceFiles()),
            HostileRun::Readable(EightFilesExcept(c.missing, version())));
  run.ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    NameMax, LongNameTest,
    OnEveryVersion<LongNameCase>({
        LongNameCase{"Sprite", [](Project& p, const Bytes& n) { p.sprites[0].name = n; },
                     " spr_hero", " @", {"Sprity/spr_hero_0.bmp", "Sprity/spr_hero_1.bmp"}},
        LongNameCase{"SoundStoredName",
                     [](Project& p, const Bytes& n) { p.sounds[0].stored_name = n; },
                     " snd_boom (snd_boom.wav)", " snd_boom (@)", {"Soundy/snd_boom--snd_boom.wav"},
                     true},
        LongNameCase{"Background", [](Project& p, const Bytes& n) { p.backgrounds[0].name = n; },
                     " bg_sky", " @", {"Backgroundy/bg_sky.bmp"}}}),
    VersionName());

}  // namespace
}  // namespace korvane::hostile
