// Zlib blocks inflated ahead on a worker thread while the walk reads on (and, in versions 8,
// each section's next compressed block read and inflated whole while the walk reads the one
// before): the window, the files and the counts are exactly those of a run that inflates
// each block where it reads it, whole, stopped at any line, or cut short anywhere. In
// versions 8 the bar's position between a block's fields is its share of the block, so
// there the bar is held to moving forward and ending full instead. (Also run under
// ThreadSanitizer.)

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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
// Versions 8: every entry is a compressed block of its own, read ahead from 4 KiB on (its
// sounds raw, its frames raw BGRA pixels of noise): sprites of several frames, one frame of
// the wrong size and damaged frames among them (items not written), a background of one
// large image, and the small entries of the settings and of empty sprites, which are not.
// With `lying_count`, the last sprite says it has more frames than its block holds: its
// stream is whole and valid, and the walk ends inside it.
Bytes ReadAheadProject8(std::int32_t version, bool lying_count = false,
                        std::vector<Mark>* marks = nullptr) {
  Project p = CompleteProject(version);
  p.sounds.clear();
  for (int i = 0; i < 4; ++i) {
    p.sounds.push_back(Sound{true, "snd_" + std::to_string(i), "s.wav",
                             Block::Raw(fixture::Noise(5000 + 3000 * i, i + 1))});
  }
  p.sprites.clear();
  for (int i = 0; i < 10; ++i) {
    Sprite sprite;
    sprite.name = "spr_" + std::to_string(i);
    sprite.width = 24 + i;
    sprite.height = 40;
    const int frames = i == 6 ? 0 : 1 + i % 4;
    for (int s = 0; s < frames; ++s) {
      const std::size_t size = std::size_t(sprite.width) * sprite.height * 4 - (i == 3 && s == 1);
      sprite.subimages.push_back(Block::Raw(fixture::Noise(size, 100 * i + s + 1)));
    }
    if (i == 8) sprite.damaged_frames_after = 2;
    if (lying_count && i == 9) sprite.declared_count = frames + 1;
    p.sprites.push_back(std::move(sprite));
  }
  p.backgrounds[0].width = 300;
  p.backgrounds[0].height = 200;
  p.backgrounds[0].images = {Block::Raw(fixture::Noise(300 * 200 * 4, 7))};
  return Serialize(p, marks);
}

Bytes ReadAheadProject(std::int32_t version) {
  if (version >= 800) return ReadAheadProject8(version);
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

  static bool Eight() { return GetParam() >= 800; }

  // The operations with the bar's positions left out (versions 8), which are checked to
  // move forward only.
  static std::vector<std::string> Compared(const Extraction& run) {
    std::vector<std::string> operations = run.window.operations;
    if (!Eight()) return operations;
    long long last = 0;
    for (std::string& op : operations) {
      if (op.rfind("pbar.pos ", 0) != 0) continue;
      const long long position = std::stoll(op.substr(9));
      EXPECT_GE(position, last) << "the bar moved back";
      last = position;
      op = "pbar.pos";
    }
    return operations;
  }

  struct BothRuns {
    std::unique_ptr<Extraction> plain, ahead;
  };
  // The project extracted without read-ahead, its folder moved aside, then with it into a
  // folder of the same name (so that the two runs' operations compare equal).
  BothRuns ExtractBoth(const Bytes& project, const std::string& name,
                       const std::function<void(Extraction&, RunOptions&)>& plain_setup = {},
                       const std::function<void(Extraction&, RunOptions&)>& ahead_setup = {}) {
    BothRuns runs;
    runs.plain = Extract(project, false, name, plain_setup);
    std::filesystem::rename(dir_ / name, dir_ / (name + "-plain-" + std::to_string(++aside_)));
    runs.ahead = Extract(project, true, name, ahead_setup);
    return runs;
  }

  // Asked to stop at the `at`-th item line, a run with read-ahead and one without: the same
  // operations, files and counts, and the walk ended as stopped.
  void ExpectSameWhenStoppedAt(const Bytes& project, int at) {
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
    const auto [plain, ahead] = ExtractBoth(project, name, stopper(stop_plain), stopper(stop_ahead));
    ExpectSame(*ahead, *plain);
    EXPECT_EQ(ahead->report.end, WalkEnd::Stopped);
  }

  // Both runs into folders of the same name length, so that their operations (which name
  // the project and the folder) compare equal.
  static void ExpectSame(const Extraction& ahead, const Extraction& plain) {
    EXPECT_EQ(Compared(ahead), Compared(plain));
    EXPECT_EQ(ahead.files, plain.files);
    EXPECT_EQ(ahead.report.end, plain.report.end);
    EXPECT_EQ(ahead.report.written, plain.report.written);
    EXPECT_EQ(ahead.report.not_written, plain.report.not_written);
  }

  fixture::TempDir dir_;
  int aside_ = 0;  // the folders moved aside, for their names
};

TEST_P(ReadAhead, GivesTheWindowFilesAndCountsOfARunWithout) {
  const Bytes project = ReadAheadProject(GetParam());
  const auto [plain, ahead] = ExtractBoth(project, "a");
  EXPECT_EQ(ahead->report.end, WalkEnd::Completed);
  if (Eight()) {
    EXPECT_EQ(ahead->report.not_written, 3);  // the frame of the wrong size, the damaged two
    EXPECT_GE(ahead->files.size(), 4u + 22);
  } else {
    EXPECT_EQ(ahead->report.not_written, 1);  // the damaged subimage
    EXPECT_GE(ahead->files.size(), 6u + 12 * 4);
  }
  ExpectSame(*ahead, *plain);
}

// Versions 8: a block whose stream is whole and valid but holds fewer fields than the walk
// reads (a sprite's frame count that lies) ends the walk where reading the stream ends it,
// for the same reason, at a byte of the same block.
class ReadAheadEight : public ReadAhead {};

TEST_P(ReadAheadEight, AValidBlockThatEndsInsideAFieldEndsItAsARunWithout) {
  std::vector<Mark> marks;
  const Bytes project = ReadAheadProject8(GetParam(), true, &marks);
  const auto [plain, ahead] = ExtractBoth(project, "a");
  EXPECT_EQ(ahead->report.end, WalkEnd::CutShort);
  ExpectSame(*ahead, *plain);
  const auto split = [](const std::string& reason) {
    long long position = -1;
    EXPECT_EQ(std::sscanf(reason.c_str(), "stopped at byte %lld", &position), 1) << reason;
    return std::pair{position, reason.substr(reason.find(':'))};
  };
  const auto [ahead_at, ahead_cause] = split(ahead->report.stop_reason);
  const auto [plain_at, plain_cause] = split(plain->report.stop_reason);
  EXPECT_EQ(ahead_cause, plain_cause);
  // Inside the last sprite's block: after the one before it ends, not past its own end.
  for (const long long at : {ahead_at, plain_at}) {
    EXPECT_GT(at, MarkOffset(marks, "sprite[8]"));
    EXPECT_LE(at, MarkOffset(marks, "sprite[9]"));
  }
}

// Versions 8: blocks read ahead several at a time, on two workers, with one of them
// damaged or its length lying: the block is read as zlib reads it, and the window, the
// files, the counts and where and why the walk ends are those of a run without read-ahead,
// whatever the workers had inflated beyond it.
TEST_P(ReadAheadEight, ADamagedBlockAmongThoseAheadEndsItAsARunWithout) {
  std::vector<Mark> marks;
  const Bytes whole = ReadAheadProject8(GetParam(), false, &marks);
  // Each sprite's block ends at its mark; the next one's length field follows.
  const auto end = [&](int sprite) {
    return static_cast<std::size_t>(MarkOffset(marks, "sprite[" + std::to_string(sprite) + "]"));
  };
  const auto length_field = [&](Bytes& p, int sprite, std::int32_t change) {
    const std::size_t at = end(sprite - 1);
    std::int32_t length = 0;
    for (int k = 3; k >= 0; --k) length = length << 8 | static_cast<unsigned char>(p[at + k]);
    length += change;
    for (int k = 0; k < 4; ++k) p[at + k] = static_cast<char>((length >> (8 * k)) & 0xff);
  };
  const struct {
    const char* label;
    std::function<void(Bytes&)> damage;
  } kCases[] = {
      {"a wrong check value", [&](Bytes& p) { p[end(3) - 1] ^= 0x5a; }},
      {"damaged data", [&](Bytes& p) { p[(end(4) + end(5)) / 2] ^= 0xff; }},
      {"a length past the stream", [&](Bytes& p) { length_field(p, 4, 3000); }},
      {"a length inside the stream", [&](Bytes& p) { length_field(p, 4, -700); }},
      {"a first block cut short", [&](Bytes& p) { length_field(p, 1, -20); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    Bytes project = whole;
    c.damage(project);
    ASSERT_NE(project, whole);
    const auto [plain, ahead] = ExtractBoth(project, "d");
    ExpectSame(*ahead, *plain);
    EXPECT_EQ(ahead->report.stop_reason, plain->report.stop_reason);
    std::filesystem::rename(dir_ / "d", dir_ / (std::string("d-ahead-") + c.label));
  }
}

// Versions before 8: zlib blocks above a mebibyte stored, taken over by the worker without
// a copy and inflated there (in memory up to 8 MiB, counted by zlib beyond), beside small
// ones whose room is what the large one leaves: valid, damaged, with a wrong check value,
// cut short, inflating past the room, one after the other. Whole, stopped at any line or cut
// anywhere, the window, the files, the counts and where and why the walk ends are those of
// a run that inflates each block where it reads it.
class ReadAheadLarge : public ReadAhead {};

Bytes LargeBlocksProject(std::int32_t version) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const auto padded = [](Bytes noise, std::size_t zeros) { return noise + Bytes(zeros, '\0'); };
  const Block kBlocks[] = {
      Block::Zlib(Noise(6000, 1)),
      Block::Zlib(Noise(kMiB + kMiB / 2, 2)),
      Block::Zlib(Noise(9000, 3)),
      Block::Zlib(Noise(kMiB + 300, 4)).DamageHeader(),
      Block::Zlib(Noise(kMiB + kMiB / 4, 5)).WrongAdler(),
      Block::Zlib(padded(Noise(8192, 6), 3 * kMiB)),  // small stored, 3 MiB inflated
      Block::Zlib(Noise(2 * kMiB + 100, 7)).CutShort(kMiB + 4096),
      Block::Zlib(padded(Noise(kMiB + 4096, 8), 8 * kMiB)),  // past 8 MiB inflated
      Block::Zlib(Noise(kMiB + 7, 9)),
      Block::Zlib(Noise(5000, 10)),
  };
  Project p;
  p.version = version;
  int i = 0;
  for (const Block& block : kBlocks) {
    p.sounds.push_back(Sound{true, "snd_" + std::to_string(i++), "s.wav", block});
  }
  Sprite sprite;
  sprite.name = "spr_after";
  sprite.subimages = {Block::Zlib(Noise(7000, 11)), Block::Zlib(Noise(kMiB + 50, 12))};
  p.sprites.push_back(std::move(sprite));
  return Serialize(p);
}

TEST_P(ReadAheadLarge, LargeBlocksAreWrittenAsInARunWithout) {
  const Bytes whole = LargeBlocksProject(GetParam());
  {
    const auto [plain, ahead] = ExtractBoth(whole, "w");
    EXPECT_EQ(ahead->report.end, WalkEnd::Completed);
    EXPECT_EQ(ahead->report.not_written, 2);  // the damaged header, the wrong check value
    // The block past 8 MiB inflated, counted on the worker and written by zlib, is whole
    // (5.x names a sound's file without its stored name).
    const auto past = ahead->files.lower_bound("Soundy/snd_7");
    ASSERT_NE(past, ahead->files.end());
    EXPECT_EQ(past->first.rfind("Soundy/snd_7", 0), 0u) << past->first;
    EXPECT_EQ(past->second.size(), 8 * (1u << 20) + (1u << 20) + 4096);
    ExpectSame(*ahead, *plain);
  }
  for (const int at : {1, 2, 5, 8}) {
    SCOPED_TRACE("stopped at line " + std::to_string(at));
    ExpectSameWhenStoppedAt(whole, at);
  }
  for (std::size_t cut = 5000; cut < whole.size(); cut += whole.size() / 8) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes project = whole.substr(0, cut);
    const std::string name = "c" + std::to_string(cut);
    const auto [plain, ahead] = ExtractBoth(project, name);
    ExpectSame(*ahead, *plain);
    EXPECT_EQ(ahead->report.stop_reason, plain->report.stop_reason);
  }
}

// Asked to stop at any item line: the same operations, files and counts as a run without
// read-ahead asked at the same line; nothing inflated ahead is written or shown after it.
TEST_P(ReadAhead, AStopEndsItAsItEndsARunWithout) {
  const Bytes project = ReadAheadProject(GetParam());
  for (const int at : {1, 3, 6, 7, 20, 33, 51}) {
    if (Eight() && at > 33) break;  // past its last line
    SCOPED_TRACE(at);
    ExpectSameWhenStoppedAt(project, at);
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
    const auto [plain, ahead] = ExtractBoth(project, name);
    ExpectSame(*ahead, *plain);
    EXPECT_EQ(ahead->report.stop_reason, plain->report.stop_reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ReadAhead, ::testing::Values(530, 600, 701, 800, 810),
                         [](const auto& info) { return std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Versions, ReadAheadLarge, ::testing::Values(530, 600, 701),
                         [](const auto& info) { return std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Versions, ReadAheadEight, ::testing::Values(800, 810),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korvane
