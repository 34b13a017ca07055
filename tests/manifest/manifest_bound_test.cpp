// The manifest is bounded by the project file: a sprite of a million empty slots (in 8.x
// frames of 0 x 0, which compress to almost nothing) gives a manifest and takes memory
// that grow with the file, not with the slot count; a run of empty slots is one item, and
// counting the items as the schema says gives every slot. Each manifest still validates.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/extraction_run.h"
#include "gm6_fixture.h"
#include "manifest_validation.h"
#include "peak_heap.h"

namespace korvane {
namespace {

using fixture::Bytes;
using Json = nlohmann::json;

// A window that keeps nothing but the progress bar's maximum, so that what the run holds
// is all the run's own.
class QuietWindow final : public WindowOperations {
 public:
  QuietWindow(std::string project, std::string output)
      : project_(std::move(project)), output_(std::move(output)) {}
  std::string ProjectPath() override { return project_; }
  std::string OutputFolderPath() override { return output_; }
  void SetStatus(const std::string&) override {}
  void ClearLog() override {}
  void SetLogStyle(LogStyle) override {}
  void AddLogLine(const std::string&) override {}
  void Enable(Control) override {}
  void Disable(Control) override {}
  void SetProgressMinimum(std::int32_t) override {}
  void SetProgressMaximum(std::int32_t value) override { maximum_ = value; }
  void SetProgressPosition(std::int32_t) override {}
  std::int32_t ProgressMaximum() override { return maximum_; }
  void ShowOutputFolderBox(const std::string&, const std::string&) override {}
  void ShowUnexpectedErrorBox(const std::string&, const std::string&) override {}

 private:
  std::string project_, output_;
  std::int32_t maximum_ = 0;
};

struct Measured {
  std::int64_t project_size = 0;
  std::int64_t manifest_size = 0;
  std::size_t peak_heap = 0;  // the most the run held at once
  Json sprite;                // the manifest's first sprite
};

// Runs `project` with --manifest and every version accepted, and measures it.
Measured RunWithManifest(const fixture::Project& project) {
  fixture::TempDir dir;
  const Bytes bytes = fixture::Serialize(project);
  fixture::WriteFile(dir / "p.gmk", bytes);
  std::filesystem::create_directories(dir / "out");
  QuietWindow window(dir / "p.gmk", dir / "out");
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.manifest = true;
  Measured m;
  m.project_size = static_cast<std::int64_t>(bytes.size());
  RunResult result{RunOutcome::UnexpectedError, {}};
  {
    testing_support::PeakHeap heap;
    result = Execute(window, options);
    m.peak_heap = heap.Bytes();
  }
  EXPECT_EQ(result.outcome, RunOutcome::WalkCompleted);
  const std::string manifest = dir / "out/p.gmk_(zasoby)/manifest.json";
  testing_support::ExpectValid(manifest);
  m.manifest_size = static_cast<std::int64_t>(std::filesystem::file_size(manifest));
  m.sprite = Json::parse(fixture::ReadFile(manifest))["sprites"][0];
  return m;
}

// The complete project of `version` whose sprite has `empty` empty slots after its two
// images.
fixture::Project WithEmptySlots(std::int32_t version, std::int32_t empty) {
  fixture::Project p = fixture::CompleteProject(version);
  p.sprites[0].empty_slots_after = empty;
  return p;
}

// The slots a subimage list stands for: one per item, N per {"empty_slots": N}.
std::int64_t SlotsListed(const Json& subimages) {
  std::int64_t slots = 0;
  for (const Json& item : subimages) {
    slots += item.is_object() && item.contains("empty_slots")
                 ? item["empty_slots"].get<std::int64_t>()
                 : 1;
  }
  return slots;
}

class EmptySlotsManifest : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(EmptySlotsManifest, GrowsWithTheFileNotWithTheSlotCount) {
  const std::int32_t v = GetParam();
  const Measured few = RunWithManifest(WithEmptySlots(v, 1'000));
  const Measured many = RunWithManifest(WithEmptySlots(v, 1'000'000));
  const std::int64_t file_growth = many.project_size - few.project_size;
  ASSERT_GT(file_growth, 0);
  // One entry per empty slot would add at least 10 MB; the run of them adds a few digits.
  EXPECT_LE(many.manifest_size - few.manifest_size, 2 * file_growth)
      << "project " << few.project_size << " -> " << many.project_size << " bytes, manifest "
      << few.manifest_size << " -> " << many.manifest_size;
  EXPECT_LE(many.manifest_size, 2 * many.project_size + 16 * 1024);
  // What the run holds at once grows by no more than the file does, and a MiB.
  EXPECT_LE(many.peak_heap, few.peak_heap + static_cast<std::size_t>(file_growth) + (1u << 20))
      << "peak heap " << few.peak_heap << " -> " << many.peak_heap;

  EXPECT_EQ(many.sprite["subimage_count"], 1'000'002);
  ASSERT_EQ(many.sprite["subimages"].size(), 3u);
  EXPECT_EQ(many.sprite["subimages"][2], (Json{{"empty_slots", 1'000'000}}));
  EXPECT_EQ(SlotsListed(many.sprite["subimages"]), 1'000'002);
}

// Runs between images and at the end are one item each; a lone empty slot stays null, as
// in every manifest of a project without runs.
TEST_P(EmptySlotsManifest, ARunIsOneItemWhereverItStandsAndALoneSlotIsNull) {
  const std::int32_t v = GetParam();
  fixture::Project p = fixture::CompleteProject(v);
  const fixture::Slot image = p.sprites[0].subimages[0];
  p.sprites[0].subimages = {std::nullopt, image, std::nullopt, std::nullopt, std::nullopt,
                            image, std::nullopt, image};
  p.sprites[0].empty_slots_after = 2;
  const Measured m = RunWithManifest(p);
  const Json& subimages = m.sprite["subimages"];
  ASSERT_EQ(subimages.size(), 7u) << subimages.dump();
  EXPECT_TRUE(subimages[0].is_null());
  EXPECT_EQ(subimages[1]["path"], "Sprity/spr_hero_1.bmp");
  EXPECT_EQ(subimages[2], (Json{{"empty_slots", 3}}));
  EXPECT_EQ(subimages[3]["path"], "Sprity/spr_hero_5.bmp");
  EXPECT_TRUE(subimages[4].is_null());
  EXPECT_EQ(subimages[5]["path"], "Sprity/spr_hero_7.bmp");
  EXPECT_EQ(subimages[6], (Json{{"empty_slots", 2}}));
  EXPECT_EQ(SlotsListed(subimages), m.sprite["subimage_count"].get<std::int64_t>());
}

// One version of each layout family, both 8.x versions.
INSTANTIATE_TEST_SUITE_P(EachLayout, EmptySlotsManifest,
                         ::testing::Values(500, 600, 701, 800, 810));

}  // namespace
}  // namespace korvane
