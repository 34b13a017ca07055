// The objects' names kept for collision events (KeptNames): each comes back as it was kept,
// the last one kept for an index in place of those before; past the run's write budget
// nothing more is kept, and the names before stay; nothing of them is left in the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "everything/kept_names.h"
#include "gm6_fixture.h"
#include "writing/output_folder.h"

namespace korvane {
namespace {

long FilesIn(const std::string& folder) {
  long files = 0;
  if (!std::filesystem::exists(folder)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  return files;
}

TEST(KeptNames, EachNameComesBackAsLastKept) {
  fixture::TempDir dir;
  OutputFolder output(dir / "res");
  {
    KeptNames names(output, Subfolder::Objects);
    const std::string long_name(100000, 'q');
    names.Keep(0, "obj_a");
    names.Keep(5, long_name);
    names.Keep(-1, "obj_negative");
    names.Keep(3, "");
    names.Keep(0, "obj_b");
    EXPECT_EQ(names.Get(0), "obj_b");
    EXPECT_EQ(names.Get(5), long_name);
    for (const std::int32_t none : {-1, 1, 3, 4, 6, 1 << 20}) {
      EXPECT_FALSE(names.Has(none)) << none;
      EXPECT_EQ(names.Get(none), std::nullopt) << none;
    }
  }
  EXPECT_EQ(FilesIn(dir / "res/Obiekty"), 0);
}

TEST(KeptNames, PastTheWriteBudgetNothingMoreIsKept) {
  fixture::TempDir dir;
  OutputFolder output(dir / "res");
  output.SetWriteBudget(4096);
  KeptNames names(output, Subfolder::Objects);
  names.Keep(0, "obj_first");
  names.Keep(1, std::string(8192, 'w'));  // past the budget
  names.Keep(2, "obj_after");
  EXPECT_EQ(names.Get(0), "obj_first");
  EXPECT_FALSE(names.Has(1));
  EXPECT_FALSE(names.Has(2));
}

TEST(KeptNames, AFolderThatCannotTakeAScratchFileKeepsNone) {
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "res");
  fixture::WriteFile(dir / "res/Obiekty", "a file where the folder would be");
  OutputFolder output(dir / "res");
  KeptNames names(output, Subfolder::Objects);
  names.Keep(0, "obj_first");
  names.Keep(1, "obj_second");
  EXPECT_FALSE(names.Has(0));
  EXPECT_FALSE(names.Has(1));
  EXPECT_EQ(fixture::ReadFile(dir / "res/Obiekty"), "a file where the folder would be");
}

}  // namespace
}  // namespace korvane
