// The kinds of the files the run writes beyond the items' own: the table's names are the
// manifest schema's kinds, and over a walk of every version each file announced under a
// kind lands in the folder its row gives, and the manifest lists it under its row's name.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/file_kinds.h"
#include "common/walk_report.h"
#include "gm6_fixture.h"
#include "recording_window.h"
#include "run/project_walk.h"

namespace korvane {
namespace {

using Json = nlohmann::json;

std::vector<FileKind> AllKinds() {
  std::vector<FileKind> kinds;
  for (int k = 0; k <= static_cast<int>(kLastFileKind); ++k) kinds.push_back(static_cast<FileKind>(k));
  return kinds;
}

// A kind missing from the schema would make every manifest that lists it fail its check;
// two kinds of one name could not be told apart in it.
TEST(FileKinds, NamesAreTheManifestSchemasKindsEachOnce) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/docs/manifest.schema.json");
  ASSERT_TRUE(in) << "docs/manifest.schema.json";
  const Json schema = Json::parse(in);
  std::set<std::string> in_schema;
  for (const Json& name : schema.at("properties").at("section_files").at("items").at("properties")
                              .at("kind").at("enum")) {
    in_schema.insert(name.get<std::string>());
  }
  std::set<std::string> in_table;
  for (const FileKind kind : AllKinds()) {
    const std::string name = FileKindName(kind);
    EXPECT_FALSE(name.empty()) << static_cast<int>(kind);
    EXPECT_TRUE(in_table.insert(name).second) << name << " names two kinds";
    // Only the gallery's pages lie in the resource folder itself.
    EXPECT_EQ(RowOf(kind).folder.has_value(), kind != FileKind::Gallery) << name;
  }
  EXPECT_EQ(in_table, in_schema);
}

// Pairs each file the store reports with what was announced for it, oldest first, as the
// manifest and the gallery do, and checks that a file of a kind lies where its row says.
class KindChecker final : public WalkObserver {
 public:
  void WalkBegun(std::int32_t) override {}
  void LoadingBarMode(std::int32_t) override {}
  void SoundBegun(const std::string&, const std::string&, const std::string&,
                  const std::string&) override {}
  void SpriteBegun(const std::string&, const std::string&) override {}
  void BackgroundBegun(const std::string&, const std::string&) override {}
  void SoundRead(const SoundProperties&) override {}
  void SpriteRead(const SpriteProperties&) override {}
  void BackgroundRead(const BackgroundProperties&) override {}
  void FileExpected(FilePlace, std::int32_t) override { awaited_.push_back(std::nullopt); }
  void SectionFileExpected(FileKind kind, const std::string&) override {
    awaited_.push_back(kind);
    announced_.push_back(FileKindName(kind));
  }
  void FileStored(Subfolder folder, const FileName& name, const WriteResult&) override {
    Check(folder, name);
  }
  void ResourceFolderFileStored(const FileName& name, const WriteResult&) override {
    Check(std::nullopt, name);
  }
  void WalkEnded(const WalkReport&) override {}

  const std::vector<std::string>& announced() const { return announced_; }
  const std::set<FileKind>& seen() const { return seen_; }
  bool all_reported() const { return awaited_.empty(); }

 private:
  void Check(std::optional<Subfolder> folder, const FileName& name) {
    ASSERT_FALSE(awaited_.empty()) << name.Joined() << " was never announced";
    const std::optional<FileKind> kind = awaited_.front();
    awaited_.pop_front();
    if (!kind) return;
    seen_.insert(*kind);
    EXPECT_EQ(RowOf(*kind).folder, folder) << FileKindName(*kind) << ": " << name.Joined();
  }

  std::deque<std::optional<FileKind>> awaited_;
  std::vector<std::string> announced_;
  std::set<FileKind> seen_;
};

class KindsOfAWalk : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(KindsOfAWalk, EachFileLiesInItsKindsFolderAndTheManifestNamesItsKind) {
  const std::int32_t version = GetParam();
  fixture::Project project = fixture::CompleteProject(version);
  project.sections = fixture::CompleteSections(version);
  fixture::TempDir dir;
  fixture::WriteFile(dir / "gra.gmk", fixture::Serialize(project));
  std::filesystem::create_directory(dir / "out");
  fixture::RecordingWindow window(dir / "gra.gmk", dir / "out");
  KindChecker checker;
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.everything = true;
  options.manifest = true;
  options.observer = &checker;
  ASSERT_EQ(ExtractResources(window, options).end, WalkEnd::Completed);
  EXPECT_TRUE(checker.all_reported());
  // The project's own files, the rooms and the gallery come from every version.
  for (const FileKind kind : {FileKind::ProjectLists, FileKind::ResourceTree, FileKind::Room,
                              FileKind::Script, FileKind::Gallery}) {
    EXPECT_EQ(checker.seen().count(kind), 1u) << FileKindName(kind);
  }

  std::ifstream in(dir / "out/gra.gmk_(zasoby)/manifest.json");
  ASSERT_TRUE(in);
  const Json manifest = Json::parse(in);
  std::vector<std::string> listed;
  for (const Json& file : manifest.at("section_files")) listed.push_back(file.at("kind"));
  EXPECT_EQ(listed, checker.announced());
}

INSTANTIATE_TEST_SUITE_P(Versions, KindsOfAWalk, ::testing::ValuesIn(fixture::kAllVersions),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korvane
