// Every JSON file that a hostile project makes: each input of the versions fuzz target (every
// version, cut, lying, damaged, with odd numbers and names) run with --everything and
// --manifest, and every file checked by the scripts that check the corpus against
// docs/everything.schema.json and docs/manifest.schema.json.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "recording_window.h"
#include "run/project_walk.h"
#include "seeds.h"

namespace korvane::hostile {
namespace {

// What `command` printed (both streams) and whether it exited with 0.
bool Succeeds(const std::string& command, std::string& said) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) said.append(buffer, n);
  return ::pclose(pipe) == 0;
}

TEST(HostileJson, EveryFileOfEveryVersionSeedPassesTheSchemas) {
  fixture::TempDir dir;
  std::vector<std::string> manifests;
  int index = 0;
  for (const Seed& seed : VersionSeeds()) {
    const std::string case_dir = dir / std::to_string(index++);
    std::filesystem::create_directories(case_dir + "/out");
    fixture::WriteFile(case_dir + "/gra.gmk", seed.bytes);
    fixture::RecordingWindow window(case_dir + "/gra.gmk", case_dir + "/out");
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = true;
    options.manifest = true;
    ExtractResources(window, options);
    const std::string manifest = case_dir + "/out/gra.gmk_(zasoby)/manifest.json";
    if (std::filesystem::exists(manifest)) manifests.push_back(manifest);
  }
  ASSERT_GT(manifests.size(), 10u);
  const std::string scripts = std::string(KORVANE_SOURCE_DIR) + "/scripts/";
  std::string said;
  EXPECT_TRUE(Succeeds("/usr/bin/python3 '" + scripts + "validate-everything' '" + dir.path() + "'", said))
      << said;
  std::string manifest_list;
  for (const std::string& manifest : manifests) manifest_list += " '" + manifest + "'";
  said.clear();
  EXPECT_TRUE(Succeeds("/usr/bin/python3 '" + scripts + "validate-manifest'" + manifest_list, said))
      << said;
}

}  // namespace
}  // namespace korvane::hostile
