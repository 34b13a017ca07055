// A symbolic link standing where the resource folder goes, pointing outside it: planted in
// the output folder before the run, or swapped in for the resource folder during it. No
// folder and no file may be made through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "eight_items.h"
#include "hostile_run.h"

namespace korvane::hostile {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> ListFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (auto& [path, entry] : ListTree(folder)) {
    if (entry.type == 'f') files[path] = entry.content;
  }
  return files;
}

struct LinkCase {
  const char* name;
  const char* moment;  // the log line after which the link replaces the folder; "" for before
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

using ResourceFolderLinkTest = EightItemsTest<LinkCase>;

TEST_P(ResourceFolderLinkTest, NothingIsMadeThroughIt) {
  const auto& c = GetParam();
  const auto plant = [&] {
    if (fs::exists(run_.resource())) fs::rename(run_.resource(), run_.root() + "/moved");
    fs::create_directory_symlink(run_.elsewhere(), run_.resource());
  };
  if (*c.moment == '\0') {
    plant();
  } else {
    run_.AfterLogLine(c.moment, plant);
  }

  // A link there before the run is refused, and every item says so. One swapped in during
  // the run is never looked at: the folder was opened at the start and is written through
  // that handle, wherever it is moved to.
  const bool before = *c.moment == '\0';
  std::map<std::string, std::string> notes;
  if (before) {
    for (const auto& [path, content] : kEightFiles) notes[path] = "w tym miejscu jest dowiązanie";
  }
  EXPECT_EQ(run_.Run(), before ? RunOutcome::WalkNotAllWritten : RunOutcome::WalkCompleted);

  EXPECT_EQ(run_.window.LogLines(), EightLinesWithNotes(notes));
  run_.ExpectWalkFinished(8 - static_cast<int>(notes.size()), static_cast<int>(notes.size()));
  if (!before) {
    EXPECT_EQ(HostileRun::Readable(ListFiles(run_.root() + "/moved")),
              HostileRun::Readable(EightFilesExcept({})));
  }
  EXPECT_TRUE(fs::is_symlink(run_.resource()));
  run_.ExpectOutsideUnchanged({"moved"});  // the files made before the swap moved with the folder
}

INSTANTIATE_TEST_SUITE_P(
    Links, ResourceFolderLinkTest,
    ::testing::Values(LinkCase{"PlantedBeforeTheRun", ""},
                      LinkCase{"SwappedInAfterTheIcon", " Jest."},
                      LinkCase{"SwappedInAfterTheFirstSubimage", "   Subimage 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::hostile
