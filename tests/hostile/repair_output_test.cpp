// --repair's output on real fault conditions: a file or a link already at NEW_FILE, NEW_FILE
// being the project itself, a missing folder, a read-only mount and a full tmpfs. The
// project is never changed, a link is never written through, an existing file is replaced
// only with --force, and whatever fails leaves no file, whole or partial, behind.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "common/texts.h"
#include "damaged_project.h"
#include "gm6_fixture.h"
#include "repair/repair_run.h"

namespace korvane {
namespace {

using fixture::Damage;
using repair::RepairOutcome;

const std::string kReport = texts::kRepairReportSuffix;

// A damaged project in `dir`, and the repair of it into `target`.
struct Scene {
  fixture::TempDir dir;
  std::string project = dir / "gra.gm6";
  fixture::Bytes bytes = fixture::MakeDamaged(600, Damage::CutInside, "rooms").bytes;

  Scene() { fixture::WriteFile(project, bytes); }

  repair::RepairResult Repair(const std::string& target, bool force) {
    repair::RepairRequest request = repair::RequestFor(project, target);
    request.force = force;
    return repair::RepairProject(request, [](const std::string&) {});
  }
};

struct ExistingCase {
  const char* name;
  // What stands in the folder before the repair: a path below it, and its content
  // ("link:TARGET" for a symbolic link, "hardlink:" for a hard link to the project).
  std::map<std::string, std::string> before;
  const char* target;  // NEW_FILE, below the folder
  bool force;
  RepairOutcome outcome;
  const char* reason;  // the result's reason, when it is refused
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class ExistingTarget : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingTarget, ReplacedOnlyWithForceNeverThroughALinkNeverTheProject) {
  const ExistingCase& c = GetParam();
  Scene scene;
  const fixture::TempDir outside;
  fixture::WriteFile(outside / "cel", "do not touch");
  for (const auto& [path, content] : c.before) {
    const std::string full = scene.dir / path;
    if (content.starts_with("link:")) {
      const std::string target = content.substr(5) == "outside" ? outside / "cel" : content.substr(5);
      ASSERT_EQ(::symlink(target.c_str(), full.c_str()), 0) << std::strerror(errno);
    } else if (content == "hardlink:") {
      ASSERT_EQ(::link(scene.project.c_str(), full.c_str()), 0) << std::strerror(errno);
    } else {
      fixture::MakeFolders(full.substr(0, full.rfind('/')));
      fixture::WriteFile(full, content);
    }
  }
  const auto tree_before = fixture::ListTree(scene.dir.path());

  const repair::RepairResult result = scene.Repair(scene.dir / c.target, c.force);

  EXPECT_EQ(result.outcome, c.outcome) << result.reason;
  if (*c.reason) {
    EXPECT_EQ(result.reason, c.reason);
  }
  EXPECT_EQ(fixture::ReadFile(scene.project), scene.bytes) << "the project was changed";
  EXPECT_EQ(fixture::ReadFile(outside / "cel"), "do not touch");
  const auto tree_after = fixture::ListTree(scene.dir.path());
  if (c.outcome == RepairOutcome::Repaired) {
    EXPECT_NE(fixture::ReadFile(scene.dir / c.target), scene.bytes);
    EXPECT_TRUE(fixture::Exists(scene.dir / (std::string(c.target) + kReport)));
    EXPECT_EQ(tree_after.size(), tree_before.size() + (c.before.count(c.target + kReport) ? 0 : 1) +
                                     (c.before.count(c.target) ? 0 : 1));
  } else {
    EXPECT_EQ(tree_after, tree_before) << "a refused repair left something";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingTarget,
    ::testing::Values(
        ExistingCase{"Free", {}, "nowy.gm6", false, RepairOutcome::Repaired, ""},
        ExistingCase{"FileWithoutForce", {{"nowy.gm6", "earlier"}}, "nowy.gm6", false,
                     RepairOutcome::NotWritten, texts::kRepairExists},
        ExistingCase{"ReportWithoutForce", {{"nowy.gm6" + kReport, "{}"}}, "nowy.gm6", false,
                     RepairOutcome::NotWritten, texts::kRepairExists},
        ExistingCase{"FileAndReportWithForce", {{"nowy.gm6", "earlier"}, {"nowy.gm6" + kReport, "{}"}},
                     "nowy.gm6", true, RepairOutcome::Repaired, ""},
        ExistingCase{"LinkWithoutForce", {{"nowy.gm6", "link:outside"}}, "nowy.gm6", false,
                     RepairOutcome::NotWritten, ""},
        ExistingCase{"LinkWithForce", {{"nowy.gm6", "link:outside"}}, "nowy.gm6", true,
                     RepairOutcome::NotWritten, ""},
        ExistingCase{"DanglingLinkWithForce", {{"nowy.gm6", "link:/nonexistent/korvane"}},
                     "nowy.gm6", true, RepairOutcome::NotWritten, ""},
        ExistingCase{"LinkAtTheReportWithForce", {{"nowy.gm6" + kReport, "link:outside"}},
                     "nowy.gm6", true, RepairOutcome::NotWritten, ""},
        ExistingCase{"TheProjectItselfWithForce", {}, "gra.gm6", true, RepairOutcome::NotWritten,
                     texts::kRepairIsInput},
        ExistingCase{"AHardLinkToTheProjectWithForce", {{"nowy.gm6", "hardlink:"}}, "nowy.gm6",
                     true, RepairOutcome::NotWritten, texts::kRepairIsInput},
        ExistingCase{"ALinkToTheProjectWithForce", {{"nowy.gm6", "link:gra.gm6"}}, "nowy.gm6",
                     true, RepairOutcome::NotWritten, texts::kRepairIsInput},
        ExistingCase{"AFolderThere", {{"nowy.gm6/x", "inside"}}, "nowy.gm6", true,
                     RepairOutcome::NotWritten, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepairOutput, MissingFolderIsNamedAndNothingWritten) {
  Scene scene;
  const auto before = fixture::ListTree(scene.dir.path());
  const repair::RepairResult result = scene.Repair(scene.dir / "brak/nowy.gm6", false);
  EXPECT_EQ(result.outcome, RepairOutcome::FolderMissing);
  EXPECT_EQ(result.error, ENOENT);
  EXPECT_EQ(fixture::ListTree(scene.dir.path()), before);
}

// A folder mounted in a private mount namespace: read-only, or a tmpfs too small for the
// repaired file (nr_blocks counts pages), or with room for the file but not its report.
struct MountCase {
  const char* name;
  unsigned long flags;
  const char* options;
  WriteFailure failure;
};

void PrintTo(const MountCase& c, std::ostream* os) { *os << c.name; }

class MountedFolder : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountedFolder, FailedWriteLeavesNothingAndIsNamed) {
  const MountCase& c = GetParam();
  Scene scene;
  // A project of ~80 KB, so that a tmpfs of one page cannot hold it.
  fixture::Project project = fixture::FullProject(600);
  project.sounds.at(0).data = fixture::Block::Zlib(fixture::Noise(80000));
  const fixture::Bytes whole = fixture::Serialize(project);
  scene.bytes = whole.substr(0, whole.size() - 10);
  fixture::WriteFile(scene.project, scene.bytes);
  const std::string folder = scene.dir / "wyjscie";
  fixture::MakeFolders(folder);
  if (::unshare(CLONE_NEWNS) != 0) {
    GTEST_SKIP() << "no private mount namespace (" << std::strerror(errno) << ")";
  }
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(::mount("korvane-repair", folder.c_str(), "tmpfs", c.flags, c.options), 0)
      << std::strerror(errno);

  const repair::RepairResult result = scene.Repair(folder + "/nowy.gm6", false);

  EXPECT_EQ(result.outcome, RepairOutcome::NotWritten) << result.reason;
  EXPECT_EQ(result.failure.failure, c.failure) << result.reason;
  EXPECT_FALSE(result.project_written);
  EXPECT_EQ(fixture::ListTree(folder), (std::map<std::string, std::string>{}))
      << "something was left in the folder";
  EXPECT_EQ(fixture::ReadFile(scene.project), scene.bytes);
  ::umount2(folder.c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MountedFolder,
    ::testing::Values(MountCase{"ReadOnly", MS_RDONLY, "size=1m", WriteFailure::NoAccess},
                      MountCase{"Full", 0, "nr_blocks=1", WriteFailure::NoSpace}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
