// A symbolic link standing where the resource folder goes, pointing outside it: planted in
// the output folder before the run, or swapped in for the resource folder during it. No
// folder and no file may be made through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "eight_items.h"
#include "hostile_run.h"

namespace korvane::hostile {
namespace {

namespace fs = std::filesystem;

struct LinkCase {
  const char* name;
  const char* moment;  // the log line after which the link replaces the folder; "" for before
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ResourceFolderLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ResourceFolderLinkTest, NothingIsMadeThroughIt) {
  const auto& c = GetParam();
  HostileRun run;
  run.WriteProject(fixture::Serialize(EightItems()));
  const auto plant = [&] {
    if (fs::exists(run.resource())) fs::rename(run.resource(), run.root() + "/moved");
    fs::create_directory_symlink(run.elsewhere(), run.resource());
  };
  if (*c.moment == '\0') plant();
  run.window.after_operation = [&](const std::string& op) {
    if (*c.moment != '\0' && op == std::string("log.add ") + c.moment) plant();
  };

  EXPECT_EQ(run.Run(), RunOutcome::WalkCompleted);

  EXPECT_EQ(run.window.LogLines(), kEightLines);
  run.ExpectWalkFinished(8);
  EXPECT_TRUE(fs::is_symlink(run.resource()));
  run.ExpectOutsideUnchanged({"moved"});  // the files made before the swap moved with the folder
}

INSTANTIATE_TEST_SUITE_P(
    Links, ResourceFolderLinkTest,
    ::testing::Values(LinkCase{"PlantedBeforeTheRun", ""},
                      LinkCase{"SwappedInAfterTheIcon", " Jest."},
                      LinkCase{"SwappedInAfterTheFirstSubimage", "   Subimage 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::hostile
