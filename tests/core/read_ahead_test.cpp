// Zlib blocks inflated ahead on a worker thread while the walk reads on: the window, the
// files and the counts are exactly those of a run that inflates each block where it writes
// it, whole, stopped at any line, or cut short anywhere. (Also run under ThreadSanitizer.)

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "gm6_fixture.h"
#include "recording_window.h"
#include "run/project_walk.h"
#include "writing/item_store.h"

namespace korvane {
namespace {

using namespace fixture;
using Files = std::map<std::string, Bytes>;

Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// Sounds and subimages whose blocks are read ahead (4 KiB to 1 MiB of noise, which deflate
// cannot shrink), small ones that are not, a damaged and a cut-short stream among the
// large ones, and one block past the largest read ahead.
Bytes ReadAheadProject(std::int32_t version) {
  Project p;
  p.version = version;
  for (int i = 0; i < 6; ++i) {
    p.sounds.push_back(Sound{true, "snd_" + std::to_string(i), "s.wav",
                             Block::Zlib(Noise(i == 5 ? (1 << 20) + 4096 : 5000 + 3000 * i, i))});
  }
  for (int i = 0; i < 12; ++i) {
    Sprite sprite;
    sprite.name = "spr_" + std::to_string(i);
    for (int s = 0; s < 4; ++s) {
      const Bytes content = Noise(s == 3 ? 300 : 4500 + 700 * i, 100 * i + s);
      Block block = Block::Zlib(content);
      if (i == 4 && s == 1) block = Block::Zlib(content).DamageHeader();
      if (i == 7 && s == 2) block.bytes.resize(block.bytes.size() / 2);  // cut short
      sprite.subimages.push_back(block);
    }
    p.sprites.push_back(std::move(sprite));
  }
  return Serialize(p);
}

struct Extraction {
  Extraction(const std::string& project, const std::string& folder) : window(project, folder) {}
  RecordingWindow window;
  WalkReport report;
  Files files;
};

class ReadAhead : public ::testing::TestWithParam<std::int32_t> {
 protected:
  std::unique_ptr<Extraction> Extract(const Bytes& project, bool read_ahead, const std::string& name,
                               const std::function<void(Extraction&, RunOptions&)>& setup = {}) {
    const std::string folder = dir_ / name;
    std::filesystem::create_directories(folder);
    fixture::WriteFile(dir_ / (name + ".gm6"), project);
    auto run = std::make_unique<Extraction>(dir_ / (name + ".gm6"), folder);
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.read_ahead = read_ahead;
    if (setup) setup(*run, options);
    run->report = ExtractResources(run->window, options);
    const std::string resource = folder + "/" + name + ".gm6_(zasoby)";
    if (std::filesystem::exists(resource)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(resource)) {
        run->files[std::filesystem::relative(entry.path(), resource).string()] =
            entry.is_regular_file() ? fixture::ReadFile(entry.path().string()) : "(folder)";
      }
    }
    return run;
  }

  // Both runs into folders of the same name length, so that their operations (which name
  // the project and the folder) compare equal.
  static void ExpectSame(const Extraction& ahead, const Extraction& plain) {
    EXPECT_EQ(ahead.window.operations, plain.window.operations);
    EXPECT_EQ(ahead.files, plain.files);
    EXPECT_EQ(ahead.report.end, plain.report.end);
    EXPECT_EQ(ahead.report.written, plain.report.written);
    EXPECT_EQ(ahead.report.not_written, plain.report.not_written);
  }

  fixture::TempDir dir_;
};

TEST_P(ReadAhead, GivesTheWindowFilesAndCountsOfARunWithout) {
  const Bytes project = ReadAheadProject(GetParam());
  const auto plain = Extract(project, false, "a");
  std::filesystem::rename(dir_ / "a", dir_ / "plain");
  const auto ahead = Extract(project, true, "a");
  EXPECT_EQ(ahead->report.end, WalkEnd::Completed);
  EXPECT_EQ(ahead->report.not_written, 1);  // the damaged subimage
  EXPECT_GE(ahead->files.size(), 6u + 12 * 4);
  ExpectSame(*ahead, *plain);
}

// Asked to stop at any item line: the same operations, files and counts as a run without
// read-ahead asked at the same line; nothing inflated ahead is written or shown after it.
TEST_P(ReadAhead, AStopEndsItAsItEndsARunWithout) {
  const Bytes project = ReadAheadProject(GetParam());
  for (const int at : {1, 3, 6, 7, 20, 33, 51}) {
    SCOPED_TRACE(at);
    std::atomic<bool> stop_plain{false}, stop_ahead{false};
    const auto stopper = [at](std::atomic<bool>& stop) {
      return [at, &stop](Extraction& run, RunOptions& options) {
        options.stop = &stop;
        run.window.after_operation = [at, &stop, seen = 0](const std::string& op) mutable {
          if (op.rfind("log.add ", 0) == 0 && ++seen == at) stop = true;
        };
      };
    };
    const std::string name = "s" + std::to_string(at);
    const auto plain = Extract(project, false, name, stopper(stop_plain));
    std::filesystem::rename(dir_ / name, dir_ / (name + "-plain"));
    const auto ahead = Extract(project, true, name, stopper(stop_ahead));
    ExpectSame(*ahead, *plain);
    EXPECT_EQ(ahead->report.end, WalkEnd::Stopped);
  }
}

// A project cut off anywhere: every block read before the cut is written and logged, then
// the walk ends with the same line as a run without read-ahead.
TEST_P(ReadAhead, ACutShortFileEndsAsARunWithout) {
  const Bytes whole = ReadAheadProject(GetParam());
  for (std::size_t cut = 100; cut < whole.size(); cut += whole.size() / 17) {
    SCOPED_TRACE(cut);
    const Bytes project = whole.substr(0, cut);
    const std::string name = "c" + std::to_string(cut);
    const auto plain = Extract(project, false, name);
    std::filesystem::rename(dir_ / name, dir_ / (name + "-plain"));
    const auto ahead = Extract(project, true, name);
    ExpectSame(*ahead, *plain);
    EXPECT_EQ(ahead->report.stop_reason, plain->report.stop_reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ReadAhead, ::testing::Values(530, 600, 701),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korvane
