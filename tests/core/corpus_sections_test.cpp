// The section readers on the research corpus: every file read to exactly its last byte,
// every 8.x block to exactly its end, and every resource of every resource tree naming the
// entry at its index; and the project model: every file read whole into it and written
// back byte for byte, and, its 8.x blocks laid out again from their fields, read back to
// the same fields. The corpus is not part of the repository: the tests are skipped
// where its folder (KORVANE_CORPUS, else ../shared/corpus beside the source tree) is
// missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "project_file/model_blocks.h"
#include "project_file/model_reader.h"
#include "project_file/project_writer.h"
#include "section_recorder.h"
#include "sections/whole_project.h"

namespace korvane {
namespace {

std::string CorpusFolder() {
  if (const char* folder = std::getenv("KORVANE_CORPUS")) return folder;
  return KORVANE_SOURCE_DIR "/../shared/corpus";
}

// Small files laid out as real files that cannot be shared are (5.3 data files, 8.0
// moments), beside the corpus.
std::string FixturesFolder() {
  if (const char* folder = std::getenv("KORVANE_LAYOUT_FIXTURES")) return folder;
  return KORVANE_SOURCE_DIR "/../shared/fixtures";
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const std::string& folder : {CorpusFolder(), FixturesFolder()}) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, error)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() &&
          (ext == ".gm6" || ext == ".gmd" || ext == ".gmk" || ext == ".gm81")) {
        files.push_back(e.path().string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The resources of the tree whose name is not that of the entry at their index in their
// section (the media's kinds, read by the walk, are left out).
std::vector<std::string> TreeNamesNotTheEntries(const fixture::ProjectSections& s) {
  auto named = [](const auto& slots, std::int32_t index, const std::string& name,
                  auto head) -> bool {
    return index >= 0 && index < static_cast<std::int32_t>(slots.size()) && slots[index] &&
           head(*slots[index]).name == name;
  };
  std::vector<std::string> wrong;
  for (const sections::TreeNode& n : s.tree) {
    if (n.status != sections::kTreeResource) continue;
    bool ok = true;
    switch (n.kind) {
      case 1: ok = named(s.objects, n.index, n.name, [](const auto& o) { return o.object.entry; }); break;
      case 4: ok = named(s.rooms, n.index, n.name, [](const auto& r) { return r.room.entry; }); break;
      case 7: ok = named(s.scripts, n.index, n.name, [](const auto& e) { return e.entry; }); break;
      case 8: ok = named(s.paths, n.index, n.name, [](const auto& p) { return p.path.entry; }); break;
      case 9:  // the data files in 5.x, where later versions have the fonts
        ok = s.fonts.empty()
                 ? named(s.data_files, n.index, n.name, [](const auto& d) { return d.file.entry; })
                 : named(s.fonts, n.index, n.name, [](const auto& e) { return e.entry; });
        break;
      case 12:
        ok = named(s.timelines, n.index, n.name, [](const auto& t) { return t.timeline.entry; });
        break;
      default: break;
    }
    if (!ok) wrong.push_back(n.name);
  }
  return wrong;
}

class CorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusFile, IsReadToItsLastByte) {
  fixture::SectionRecorder recorder;
  const sections::ProjectEnd end = sections::ReadWholeProject(GetParam(), recorder);
  EXPECT_EQ(end.BytesLeftOver(), 0) << "version " << end.version;
  EXPECT_TRUE(recorder.damaged.empty()) << recorder.damaged.size() << " blocks not ended exactly";
  EXPECT_TRUE(recorder.order_faults.empty());
  EXPECT_EQ(TreeNamesNotTheEntries(recorder.content), std::vector<std::string>{});
}

TEST_P(CorpusFile, IsWrittenBackByteForByte) {
  const project_file::ModelReading reading = project_file::ReadProjectModel(GetParam());
  ASSERT_TRUE(reading.stop.whole) << project_file::PartName(reading.stop.part) << " at "
                                  << reading.stop.offset;
  const project_file::Bytes written = project_file::ProjectBytes(reading.model);
  const fixture::Bytes original = fixture::ReadFile(GetParam());
  ASSERT_EQ(written.size(), original.size());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), original.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));

  // Every 8.x block laid out from its fields and compressed: the fields read back as they were.
  auto fields_only = [](project_file::ProjectModel model) {
    project_file::ForEachBlock8(model, [](project_file::Block8& block) { block = {}; });
    return model;
  };
  project_file::ProjectModel relaid = reading.model;
  project_file::ForgetStoredBlocks(relaid);
  fixture::TempDir dir;
  const std::string path = dir / "relaid.gmk";
  const project_file::Bytes bytes = project_file::ProjectBytes(relaid);
  fixture::WriteFile(path, fixture::Bytes(bytes.begin(), bytes.end()));
  const project_file::ModelReading again = project_file::ReadProjectModel(path);
  ASSERT_TRUE(again.stop.whole);
  EXPECT_TRUE(fields_only(again.model) == fields_only(reading.model));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(CorpusFiles()),
                         [](const auto& info) {
                           std::string name = std::filesystem::path(info.param).stem().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

// Says, in the test log, whether the corpus tests ran and on how many files.
TEST(Corpus, IsThereOrTheCorpusTestsAreSkipped) {
  const std::size_t files = CorpusFiles().size();
  if (files == 0) GTEST_SKIP() << "no corpus at " << CorpusFolder();
  RecordProperty("corpus_files", static_cast<int>(files));
}

}  // namespace
}  // namespace korvane
