// What a run of korvane-cli costs is bounded by the project file, whatever the file says:
// its peak memory stays within the file's size and a few MiB, the bytes it writes within
// what one deflate layer can give, and a name shared by thousands of entries costs no more
// per entry than a name of its own; under --everything, tens of thousands of objects, rooms
// and scripts cost memory within the same bound and time in proportion to their number, and
// so do a script, names and rooms that would cost far more than their file. Each bound is
// checked on small generated projects of the layouts it concerns, in the real program.

#include <malloc.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "gm6_fixture.h"
#include "image_fixture.h"

namespace {

using korvane::fixture::Block;
using korvane::fixture::Bytes;
using korvane::fixture::Project;
using korvane::fixture::ProjectSections;
using korvane::fixture::TempDir;
namespace fixture = korvane::fixture;

constexpr long kMiB = 1L << 20;

struct Timed {
  fixture::ProgramResult result;
  long peak_bytes = 0;
  double seconds = 0;
};

Timed RunCli(std::vector<std::string> arguments) {
  Timed run;
  long peak_kib = 0;
  const auto start = std::chrono::steady_clock::now();
  run.result = fixture::RunProgram(KORVANE_CLI_PATH, arguments, {"", nullptr, &peak_kib});
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_bytes = peak_kib * 1024;
  return run;
}

// The project written to `dir`. Built (and its memory given back to the system, the
// allocator's free pages too) before the program starts: a forked child's peak counts what
// it shared with this process before exec.
std::string Written(const TempDir& dir, const Project& project, long* size = nullptr) {
  {
    const Bytes bytes = fixture::Serialize(project);
    fixture::WriteFile(dir / "gra.gm6", bytes);
    if (size) *size = static_cast<long>(bytes.size());
  }
  ::malloc_trim(0);
  return dir / "gra.gm6";
}

long BytesBelow(const std::string& root) {
  long total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) total += static_cast<long>(entry.file_size());
  }
  return total;
}

// ---------------------------------------------------------------------------------------
// Peak memory: the project file's size and 16 MiB, whatever an item inflates to (4 MiB
// more with --png, for the encoder's rows and buffers).

struct MemoryCase {
  const char* label;
  std::int32_t version;
  bool png;
  void (*fill)(Project&);
  const char* file;  // the large item's file in the resource folder, written whole
  long least = 48 * kMiB;  // what that file holds at least
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.label; }

// One item, large when inflated and small when stored.
void LargeSound(Project& p) { p.sounds[0].data = Block::Raw(Bytes(96 * kMiB, '\0')); }
void LargeFrame(Project& p) {
  p.sprites[0].width = p.sprites[0].height = 4096;
  p.sprites[0].sizes.clear();
  p.sprites[0].subimages = {Block::Raw(Bytes(4096L * 4096 * 4, '\x40'))};
}
void LargeBackground(Project& p) {
  p.backgrounds[0].width = p.backgrounds[0].height = 4096;
  p.backgrounds[0].images = {Block::Raw(Bytes(4096L * 4096 * 4, '\0'))};
}
// A zlib-stored BMP (versions before 8, and every loading image) of 12 MB, of bands of
// colour that its PNG keeps small: in 8.x, inside the settings block, it is far more than
// a thousand times the file, but within the 16 MiB any run may write besides.
Bytes BandsBmp() {
  fixture::Picture picture{2000, 2000, {}};
  for (int y = 0; y < picture.height; ++y) {
    const auto shade = static_cast<std::uint8_t>(y / 8);
    picture.pixels.insert(picture.pixels.end(), static_cast<std::size_t>(picture.width),
                          fixture::Rgb{shade, static_cast<std::uint8_t>(255 - shade), 40});
  }
  return fixture::EncodeBmp(picture);
}
void LargeBmpSubimage(Project& p) { p.sprites[0].subimages = {Block::Zlib(BandsBmp())}; }
void LargeLoadingImage(Project& p) {
  p.loading_flag = 1;
  p.loading_image = Block::Zlib(BandsBmp());
}

// Versions 8: sprites whose blocks each inflate to nearly the most a block read ahead may,
// 2 MB (pixels of one colour, and a band of noise that keeps the block above the smallest
// read ahead), a few KB stored: the blocks the workers hold inflated ahead of the walk stay
// within the bound.
void FullBlocksAhead(Project& p) {
  p.sprites.clear();
  for (int i = 0; i < 16; ++i) {
    fixture::Sprite sprite;
    sprite.name = "spr_" + std::to_string(i);
    sprite.width = 1024;
    sprite.height = 510;
    Bytes pixels(1024L * 510 * 4, '\0');
    pixels.replace(pixels.size() / 2, 8192, fixture::Noise(8192, i + 1));
    sprite.subimages = {Block::Raw(std::move(pixels))};
    p.sprites.push_back(std::move(sprite));
  }
}

class MemoryBound : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryBound, PeakMemoryStaysWithinTheFileAndAFewMiB) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident memory "
                  "no measure of the program's own; the normal build measures it";
#endif
  const MemoryCase& c = GetParam();
  TempDir dir;
  long size = 0;
  std::string path;
  {
    Project project = fixture::CompleteProject(c.version);
    c.fill(project);
    path = Written(dir, project, &size);
  }
  ::malloc_trim(0);  // the project's items too, which a forked child's peak would count
  std::filesystem::create_directories(dir / "out");
  std::vector<std::string> arguments = {"--quiet", "--all-versions", path, dir / "out"};
  if (c.png) arguments.insert(arguments.begin(), "--png");
  const Timed run = RunCli(arguments);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  const long bound = size + 16 * kMiB + (c.png ? 4 * kMiB : 0);
  EXPECT_LE(run.peak_bytes, bound) << "peak " << run.peak_bytes / kMiB << " MiB for a project of "
                                   << size / 1024 << " KiB";
  // The item was written whole.
  const Bytes file = fixture::ReadFile(dir / "out/gra.gm6_(zasoby)/" + c.file);
  if (c.png) {
    const fixture::DecodedPng png = fixture::DecodePng(file);
    EXPECT_TRUE(png.ok);
    EXPECT_GE(png.width, 2000u);
  } else {
    EXPECT_GT(static_cast<long>(file.size()), c.least);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, MemoryBound,
    ::testing::Values(
        MemoryCase{"sound_800", 800, false, LargeSound, "Soundy/snd_boom--boom.wav"},
        MemoryCase{"sound_810", 810, false, LargeSound, "Soundy/snd_boom--boom.wav"},
        MemoryCase{"frame_800", 800, false, LargeFrame, "Sprity/spr_hero_0.bmp"},
        MemoryCase{"blocks_ahead_810", 810, false, FullBlocksAhead, "Sprity/spr_15_0.bmp",
                   2000000},
        MemoryCase{"frame_810_png", 810, true, LargeFrame, "Sprity/spr_hero_0.png"},
        MemoryCase{"background_800_png", 800, true, LargeBackground, "Backgroundy/bg_sky.png"},
        MemoryCase{"subimage_600_png", 600, true, LargeBmpSubimage, "Sprity/spr_hero_0.png"},
        MemoryCase{"subimage_701_png", 701, true, LargeBmpSubimage, "Sprity/spr_hero_0.png"},
        MemoryCase{"loading_image_530_png", 530, true, LargeLoadingImage,
                   "Obrazy z loadingu/LoadingImage.png"},
        MemoryCase{"loading_image_800_png", 800, true, LargeLoadingImage,
                   "Obrazy z loadingu/LoadingImage.png"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------
// Bytes written: a loading image stored as a zlib stream inside the compressed settings
// block of 8.x can inflate to a thousand times a thousand times its size. What a run
// writes stays within 1032 times the project file and 16 MiB; the item that would pass
// that is damaged, its file empty, and the run goes on to its end.

class NestedStream : public ::testing::TestWithParam<std::tuple<std::int32_t, bool>> {};

TEST_P(NestedStream, WhatARunWritesStaysWithinOneDeflateLayer) {
  const auto [version, png] = GetParam();
  TempDir dir;
  long size = 0;
  std::string path;
  {
    Project project = fixture::CompleteProject(version);
    project.loading_flag = 1;
    project.loading_image = Block::Zlib(Bytes(256 * kMiB, '\0'), 9);
    path = Written(dir, project, &size);
  }
  std::filesystem::create_directories(dir / "out");
  std::vector<std::string> arguments = {"--events", "--all-versions", path, dir / "out"};
  if (png) arguments.insert(arguments.begin(), "--png");
  const Timed run = RunCli(arguments);
  EXPECT_EQ(run.result.status, 6) << run.result.err;
  const std::string resource = dir / "out/gra.gm6_(zasoby)";
  EXPECT_LE(BytesBelow(resource), 1032 * size + 16 * kMiB) << "a project of " << size << " bytes";
  EXPECT_EQ(fixture::ReadFile(resource + "/Obrazy z loadingu/LoadingImage.bmp"), "");
  const auto lines = fixture::Lines(run.result.out);
  const auto at = std::find(lines.begin(), lines.end(), R"({"op":"log.add","text":" Loading image"})");
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(at[1], R"({"op":"log.add","text":"   Uszkodzone dane, plik jest pusty."})");
  // Every other item is there.
  EXPECT_TRUE(fixture::Exists(resource + (png ? "/Backgroundy/bg_sky.png" : "/Backgroundy/bg_sky.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Eight, NestedStream,
                         ::testing::Combine(::testing::Values(800, 810), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_png" : "");
                         });

// ---------------------------------------------------------------------------------------
// Files made: a compressed block of 8.x can hold millions of frames of one pixel whose
// pixels are missing, at a few bytes of the file each, and each would be an empty file of
// its own. A project cannot hold more items than 16,384 and one for every 16 bytes of its
// file; past that it is damaged, and the walk ends there as for any damaged file.

// Under --everything every file it makes counts too: its code files, JSON files, pictures,
// animations and strips, so that an object of 100,000 code actions in a few tens of KB
// cannot make 100,000 files.

struct ItemCountCase {
  const char* label;
  std::int32_t version;
  bool everything;
  void (*fill)(Project&);
};

void PrintTo(const ItemCountCase& c, std::ostream* os) { *os << c.label; }

void DamagedFrames(Project& p) { p.sprites[0].damaged_frames_after = 100000; }
// One object whose one event holds 100,000 code actions, each its own .gml file.
void CodeActions(Project& p) {
  ProjectSections sections = fixture::CompleteSections(p.version);
  fixture::ObjectItem object = *sections.objects[0];
  const korvane::sections::Action code = object.events[0].actions[0];
  object.events.resize(1);
  object.events[0].actions.assign(100000, code);
  for (std::size_t i = 0; i < object.events[0].actions.size(); ++i) {
    object.events[0].actions[i].index = static_cast<std::int32_t>(i);
  }
  sections.objects = {object};
  p.sections = std::move(sections);
}

class ItemCount : public ::testing::TestWithParam<ItemCountCase> {};

TEST_P(ItemCount, FilesMadeStayWithinWhatTheFileCanHold) {
  const ItemCountCase& c = GetParam();
  TempDir dir;
  long size = 0;
  std::string path;
  {
    Project project = fixture::CompleteProject(c.version);
    c.fill(project);
    path = Written(dir, project, &size);
  }
  ::malloc_trim(0);  // the project's items too, which a forked child's peak would count
  std::filesystem::create_directories(dir / "out");
  std::vector<std::string> arguments = {"--events", "--all-versions", path, dir / "out"};
  if (c.everything) arguments.insert(arguments.begin(), "--everything");
  const Timed run = RunCli(arguments);
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  long files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out")) {
    files += entry.is_regular_file();
  }
  EXPECT_LE(files, 16384 + size / 16 + 1) << "a project of " << size << " bytes";
  EXPECT_GT(files, 16384);  // every item before the limit was made
  const auto lines = fixture::Lines(run.result.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      R"({"op":"log.add","text":"Przerwano: plik projektu jest uszkodzony lub niekompletny."})"),
            lines.end());
  EXPECT_NE(run.result.err.find("more items than a file of"), std::string::npos) << run.result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Eight, ItemCount,
    ::testing::Values(ItemCountCase{"800", 800, false, DamagedFrames},
                      ItemCountCase{"810", 810, false, DamagedFrames},
                      ItemCountCase{"code_actions_810_everything", 810, true, CodeActions}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------
// Names: thousands of entries of one name are told apart in time that grows with their
// number, not with its square. 24,000 entries against 2,000: twelve times the work when
// each claim costs the same, 144 times when each one tries every earlier suffix.

class NameClashes : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(NameClashes, ClaimingSuffixesTakesLinearTime) {
  const auto seconds = [&](std::size_t entries) {
    TempDir dir;
    Project project = fixture::CompleteProject(GetParam());
    project.sprites.assign(entries, fixture::Sprite{true, "a", {}, {}});
    const std::string path = Written(dir, project);
    std::filesystem::create_directories(dir / "out");
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Timed run = RunCli({"--quiet", "--all-versions", path, dir / "out"});
      EXPECT_EQ(run.result.status, 0) << run.result.err;
      best = std::min(best, run.seconds);
    }
    return best;
  };
  const double few = seconds(2000);
  const double many = seconds(24000);
  EXPECT_LT(many, 40 * few) << many << " s for 24,000 entries, " << few << " s for 2,000";
}

INSTANTIATE_TEST_SUITE_P(Layouts, NameClashes, ::testing::Values(530, 600, 701, 800),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// The whole project (--everything): a project of `count` objects (each with the events and
// code of the fixture's player, colliding with the object after it, so that the objects'
// names are read ahead), `count` rooms (with instances, tiles and creation code), `count`
// scripts, `count` time lines (with moments and their code) and in 5.3 `count` data files
// (all of one file name), each of a name of its own, in the layout of `version`. Its peak
// memory stays within the file's size and 16 MiB (nothing of an entry is kept once its
// files are written, but its name), and its time grows with the count, not its square.

Project ManyEntries(std::int32_t version, std::size_t count) {
  Project project = fixture::CompleteProject(version);
  ProjectSections sections = fixture::CompleteSections(version);
  const fixture::ObjectItem object = *sections.objects[1];
  const fixture::RoomItem room = sections.rooms[0].value();
  const korvane::sections::ScriptEntry script = *sections.scripts[0];
  const fixture::TimelineItem timeline = *sections.timelines[0];
  const std::optional<fixture::DataFileItem> data_file =
      sections.data_files.size() > 1 ? sections.data_files[1] : std::nullopt;
  sections.objects.assign(count, std::nullopt);
  sections.rooms.assign(count, std::nullopt);
  sections.scripts.assign(count, std::nullopt);
  sections.timelines.assign(count, std::nullopt);
  if (data_file) sections.data_files.assign(count, std::nullopt);
  for (std::size_t i = 0; i < count; ++i) {
    const auto index = static_cast<std::int32_t>(i);
    const std::string number = std::to_string(i);
    sections.objects[i] = object;
    sections.objects[i]->object.entry.index = index;
    sections.objects[i]->object.entry.name = "obj_" + number;
    sections.rooms[i] = room;
    sections.rooms[i]->room.entry.index = index;
    sections.rooms[i]->room.entry.name = "rm_" + number;
    sections.scripts[i] = script;
    sections.scripts[i]->entry.index = index;
    sections.scripts[i]->entry.name = "scr_" + number;
    sections.objects[i]->events[3].event.number = static_cast<std::int32_t>((i + 1) % count);
    sections.timelines[i] = timeline;
    sections.timelines[i]->timeline.entry.index = index;
    sections.timelines[i]->timeline.entry.name = "tl_" + number;
    if (data_file) {
      sections.data_files[i] = data_file;
      sections.data_files[i]->file.entry.index = index;
      sections.data_files[i]->file.entry.name = "dtf_" + number;
    }
  }
  project.sections = std::move(sections);
  return project;
}

// As Written, for ManyEntries: the project, tens of megabytes in memory, is gone (and its
// pages given back) before the program starts, whose peak would count them otherwise.
std::string WrittenMany(const TempDir& dir, std::int32_t version, std::size_t count,
                        long* size = nullptr) {
  {
    const Bytes bytes = fixture::Serialize(ManyEntries(version, count));
    fixture::WriteFile(dir / "gra.gm6", bytes);
    if (size) *size = static_cast<long>(bytes.size());
  }
  ::malloc_trim(0);
  return dir / "gra.gm6";
}

class WholeProject : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(WholeProject, TenThousandOfEachStayWithinTheFileAndAFewMiB) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident memory "
                  "no measure of the program's own; the normal build measures it";
#endif
  TempDir dir;
  long size = 0;
  const std::string path = WrittenMany(dir, GetParam(), 10000, &size);
  std::filesystem::create_directories(dir / "out");
  const Timed run = RunCli({"--quiet", "--all-versions", "--everything", path, dir / "out"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  RecordProperty("peak_bytes", std::to_string(run.peak_bytes));
  RecordProperty("file_bytes", std::to_string(size));
  EXPECT_LE(run.peak_bytes, size + 16 * kMiB)
      << "peak " << run.peak_bytes / kMiB << " MiB for a project of " << size / 1024 << " KiB";
  // Every entry was written, the last ones too.
  const std::string resource = dir / "out/gra.gm6_(zasoby)";
  EXPECT_TRUE(fixture::Exists(resource + "/Skrypty/scr_9999.gml"));
  EXPECT_TRUE(fixture::Exists(resource + "/Obiekty/obj_9999.json"));
  EXPECT_TRUE(fixture::Exists(resource + "/Obiekty/obj_9999--Create.gml"));
  EXPECT_TRUE(fixture::Exists(resource + "/Roomy/rm_9999.json"));
  EXPECT_TRUE(fixture::Exists(resource + "/Roomy/rm_9999--kod_utworzenia.gml"));
  EXPECT_TRUE(fixture::Exists(resource + "/Timeliny/tl_9999--moment_30.gml"));
  {
    // Named by the names read ahead: obj_1 comes after obj_0.
    std::ifstream first(resource + "/Obiekty/obj_0.json");
    const std::string text((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Collision with obj_1\""), std::string::npos);
  }
  if (GetParam() == 530) {
    EXPECT_TRUE(fixture::Exists(resource + "/Pliki danych/notes~10000.txt"));
  }
  // The rooms' pictures share an allowance of pixels that grows with the file: the first
  // rooms are drawn, the last ones (10,000 of 640 x 480 in a few MB) are not.
  EXPECT_TRUE(fixture::Exists(resource + "/Roomy/rm_0.png"));
  EXPECT_FALSE(fixture::Exists(resource + "/Roomy/rm_9999.png"));
}

// 10,000 of each against 1,000 (under AddressSanitizer 1,000 against 100): ten times the
// work when each entry costs the same, a hundred times when each one costs in proportion
// to those before it.
TEST_P(WholeProject, TimeGrowsWithTheNumberOfEntries) {
  // The best of three runs of each size, against the noise of a shared machine. Of the
  // smaller size all three are run: the smallest time makes the bound the strictest. Of the
  // larger one the runs stop at the first within the bound: the best of three is within it
  // exactly when one of them is.
  //
  // Under AddressSanitizer the sizes are ten times smaller, 100 against 1,000, one run of
  // each: the bound that speaks of the program users run is this test's in the normal
  // build, and there, building the project of 10,000 of each and running it took two and a
  // half minutes a layout on two cores, to show the sanitizer the same code 1,000 of each
  // takes it through. It still watches a run in which every room is drawn (100 rooms of
  // 640 x 480 are fewer pixels than the allowance of any project) and one in which the
  // allowance runs out (1,000 are four times more), over every kind of entry of the layout
  // and the names read ahead; and the ratio still stands against the same bound.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kAttempts = 1;
  constexpr std::size_t kFew = 100;
#else
  constexpr int kAttempts = 3;
  constexpr std::size_t kFew = 1000;
#endif
  constexpr std::size_t kMany = 10 * kFew;
  // The best time of up to kAttempts runs over `count` of each; the runs stop once one
  // takes less than `enough` seconds (0: all of them are run).
  const auto seconds = [&](std::size_t count, double enough) {
    TempDir dir;
    const std::string path = WrittenMany(dir, GetParam(), count);
    double best = 1e9;
    for (int attempt = 0; attempt < kAttempts && !(best < enough); ++attempt) {
      std::filesystem::remove_all(dir / "out");
      std::filesystem::create_directories(dir / "out");
      const Timed run = RunCli({"--quiet", "--all-versions", "--everything", path, dir / "out"});
      EXPECT_EQ(run.result.status, 0) << run.result.err;
      best = std::min(best, run.seconds);
    }
    return best;
  };
  const double few = seconds(kFew, 0);
  const double many = seconds(kMany, 40 * few);
  RecordProperty("seconds_" + std::to_string(kFew), std::to_string(few));
  RecordProperty("seconds_" + std::to_string(kMany), std::to_string(many));
  EXPECT_LT(many, 40 * few) << many << " s for " << kMany << " of each, " << few << " s for "
                            << kFew;
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeProject, ::testing::Values(530, 600, 701, 810),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// What --everything makes of the sections costs what the file holds: small generated
// projects whose code, names or rooms would cost far more than their size (a script of
// 64 MiB of code in a block of 64 KB, 300 object names of a mebibyte, a room drawn
// over 32,768 times, a background 8 Mi pixels wide tiled down a room a pixel wide, a sprite
// of 8 frames of noise the animation's encoder would hold twice over) run within the
// file's size and 24 MiB, and take time in proportion to what a run without --everything
// takes on the same file, which reads and writes every image of it.

struct EverythingCase {
  const char* label;
  void (*fill)(Project&);
  // Checks what the run with --everything left in the resource folder and logged.
  void (*check)(const std::string& resource, const std::vector<std::string>& lines);
  double most_times;  // the run with --everything against one without; 0: not measured
  int status = 0;     // of the run with --everything
};

void PrintTo(const EverythingCase& c, std::ostream* os) { *os << c.label; }

constexpr std::size_t kScriptCode = 64 * kMiB;

void LargeScript(Project& p) {
  ProjectSections sections = fixture::CompleteSections(p.version);
  sections.scripts[0]->code.assign(kScriptCode, 'x');
  p.sections = std::move(sections);
}
void ScriptWrittenWhole(const std::string& resource, const std::vector<std::string>&) {
  const std::string file = resource + "/Skrypty/" +
                           fixture::CompleteSections(810).scripts[0]->entry.name + ".gml";
  ASSERT_TRUE(fixture::Exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), kScriptCode);
}

// 300 objects named a mebibyte each (told apart by their last bytes), each with a
// collision event that names the object after it (the last one: the first).
constexpr std::size_t kLongNames = 300;
void LongObjectNames(Project& p) {
  ProjectSections sections = fixture::CompleteSections(p.version);
  fixture::ObjectItem object = *sections.objects[0];  // its one event: a collision
  sections.objects.assign(kLongNames, std::nullopt);
  for (std::size_t i = 0; i < sections.objects.size(); ++i) {
    sections.objects[i] = object;
    sections.objects[i]->object.entry.index = static_cast<std::int32_t>(i);
    sections.objects[i]->object.entry.name = std::string(kMiB, 'n') + std::to_string(i);
    sections.objects[i]->events[0].event.number = static_cast<std::int32_t>((i + 1) % kLongNames);
  }
  p.sections = std::move(sections);
}
void CollisionsNamed(const std::string&, const std::vector<std::string>& lines) {
  // Each event's line names the object it collides with, by the first 64 KiB of its name
  // (the rest of a name of 1 MiB is never shown in a file name).
  std::size_t named = 0;
  const std::string start = R"({"op":"log.add","text":"   Collision with nnnn)";
  for (const std::string& line : lines) named += line.starts_with(start);
  EXPECT_EQ(named, kLongNames);
}

// 50 sprites, 50 scripts and 50 rooms named a mebibyte each (a file of a few hundred KB):
// the gallery, the log and the maps keep and show what is ever shown of each name.
constexpr std::size_t kLongEntries = 50;
void LongEntryNames(Project& p) {
  const auto name = [](char c, std::size_t i) { return std::string(kMiB, c) + std::to_string(i); };
  ProjectSections sections = fixture::CompleteSections(p.version);
  const fixture::Sprite sprite = p.sprites[0];
  p.sprites.assign(kLongEntries, sprite);
  const auto script = *sections.scripts[0];
  const auto room = *sections.rooms[0];
  sections.scripts.assign(kLongEntries, std::nullopt);
  sections.rooms.assign(kLongEntries, std::nullopt);
  for (std::size_t i = 0; i < kLongEntries; ++i) {
    p.sprites[i].name = name('s', i);
    sections.scripts[i] = script;
    sections.scripts[i]->entry.index = static_cast<std::int32_t>(i);
    sections.scripts[i]->entry.name = name('c', i);
    sections.rooms[i] = room;
    sections.rooms[i]->room.entry.index = static_cast<std::int32_t>(i);
    sections.rooms[i]->room.entry.name = name('r', i);
  }
  p.sections = std::move(sections);
}
void PagesOfLongNames(const std::string& resource, const std::vector<std::string>&) {
  // The page names each entry by its first bytes: far smaller than the names.
  const auto page = std::filesystem::file_size(resource + "/index.html");
  EXPECT_LT(page, 4 * kMiB) << page;
}


// One room of 256 x 256 with 32,768 instances of a sprite of 256 x 256: its area is small,
// what it would draw is 2 Gi pixels, past the allowance of the rooms' pictures.
void OverdrawnRoom(Project& p) {
  p.sprites[0].width = p.sprites[0].height = 256;
  p.sprites[0].sizes.clear();
  p.sprites[0].subimages = {Block::Raw(Bytes(256L * 256 * 4, '\x80'))};
  korvane::SpriteProperties origin;  // at its top left corner
  origin.origin_x = origin.origin_y = 0;
  p.sprites[0].properties = origin;
  ProjectSections sections = fixture::CompleteSections(p.version);
  fixture::RoomItem room = *sections.rooms[0];
  room.room.width = room.room.height = 256;
  room.room.creation_code.clear();
  room.tiles.clear();
  room.instances.assign(32768, korvane::sections::RoomInstance{0, 0, 0, 0, 0, "", false});
  for (std::size_t i = 0; i < room.instances.size(); ++i) {
    room.instances[i].index = static_cast<std::int32_t>(i);
    room.instances[i].id = 100001 + static_cast<std::int32_t>(i);
  }
  sections.rooms = {room};
  sections.objects[0]->object.sprite = 0;  // obj_wall, visible
  p.sections = std::move(sections);
}
void PictureRefused(const std::string& resource, const std::vector<std::string>& lines) {
  const std::string room = fixture::CompleteSections(810).rooms[0]->room.entry.name;
  EXPECT_FALSE(fixture::Exists(resource + "/Roomy/" + room + ".png"));
  EXPECT_TRUE(fixture::Exists(resource + "/Roomy/" + room + ".json"));
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      R"({"op":"log.add","text":"   Nie narysowano obrazu: wyczerpano limit pikseli obrazów roomów."})"),
            lines.end());
}

// A background 8 Mi pixels wide and 1 high, tiled across a room of 1 x 1,000.
constexpr std::int32_t kWideBackground = 8 << 20;
void WideBackground(Project& p) {
  p.backgrounds[0].width = kWideBackground;
  p.backgrounds[0].height = 1;
  Bytes pixels(static_cast<std::size_t>(kWideBackground) * 4, '\0');
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<char>(i / 4 % 251);
    pixels[i + 3] = '\xff';
  }
  p.backgrounds[0].images = {Block::Raw(std::move(pixels))};
  ProjectSections sections = fixture::CompleteSections(p.version);
  fixture::RoomItem room = *sections.rooms[0];
  room.room.width = 1;
  room.room.height = 1000;
  room.room.draw_colour = false;
  room.room.creation_code.clear();
  room.instances.clear();
  room.tiles.clear();
  room.room.backgrounds[0].x = 5;  // the room's column 0 shows the image's column w - 5
  sections.rooms = {room};
  p.sections = std::move(sections);
}
void WideBackgroundDrawn(const std::string& resource, const std::vector<std::string>& lines) {
  const std::string room = fixture::CompleteSections(810).rooms[0]->room.entry.name;
  // The map leaves the image out, which it would write a row of 32 MiB at a time; the map
  // itself is written.
  EXPECT_TRUE(fixture::Exists(resource + "/Roomy/" + room + ".tmx"));
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      R"({"op":"log.add","text":"   Pominięto w mapie: obraz o boku dłuższym niż 16384 piksele."})"),
            lines.end());
  const fixture::DecodedPng png = fixture::DecodePng(fixture::ReadFile(resource + "/Roomy/" + room + ".png"));
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 1u);
  ASSERT_EQ(png.height, 1000u);
  // Every row the same pixel of the background's one row, as stored (B, G, R, A).
  const auto blue = static_cast<std::uint8_t>((kWideBackground - 5) % 251);
  for (std::uint32_t y = 0; y < png.height; ++y) {
    const std::uint8_t* pixel = &png.rgba[y * 4];
    ASSERT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4), (std::vector<std::uint8_t>{0, 0, blue, 255}))
        << "row " << y;
  }
}

// A sprite of 8 frames of noise, which the animation's encoder would hold at its full size
// twice over (1024 x 1024, 32 MiB), or of bands of colour, which it holds in a few KB
// (512 x 512: 8 MiB, a project of a few KB may write its BMPs and keep its frames).
void SpriteFrames(Project& p, bool noise) {
  const std::int32_t kSide = noise ? 1024 : 512;
  p.sprites[0].width = p.sprites[0].height = kSide;
  p.sprites[0].sizes.clear();
  p.sprites[0].subimages.clear();
  std::uint32_t state = 2463534242u;
  for (int frame = 0; frame < 8; ++frame) {
    Bytes pixels(static_cast<std::size_t>(kSide) * kSide * 4, '\0');
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const std::uint32_t value =
          noise ? state : static_cast<std::uint32_t>(i / (4 * kSide * 64) + frame) * 0x10305;
      pixels[i] = static_cast<char>(value);
      pixels[i + 1] = static_cast<char>(value >> 8);
      pixels[i + 2] = static_cast<char>(value >> 16);
      pixels[i + 3] = '\xff';
    }
    p.sprites[0].subimages.push_back(Block::Raw(std::move(pixels)));
  }
  p.sections = fixture::CompleteSections(p.version);
}
void NoiseSprite(Project& p) { SpriteFrames(p, true); }
void BandsSprite(Project& p) { SpriteFrames(p, false); }
void StripWithoutAnimation(const std::string& resource, const std::vector<std::string>& lines) {
  EXPECT_TRUE(fixture::Exists(resource + "/Sprity/spr_hero_strip8.png"));
  EXPECT_FALSE(fixture::Exists(resource + "/Sprity/spr_hero.webp"));
  const auto strip = std::find(lines.begin(), lines.end(), R"({"op":"log.add","text":"   Pasek subimage'ów"})");
  ASSERT_NE(strip, lines.end());
  EXPECT_EQ(strip[-1], R"({"op":"log.add","text":"   Pominięto animację: jej klatki zajęłyby zbyt wiele pamięci."})");
}
void StripAndAnimation(const std::string& resource, const std::vector<std::string>&) {
  EXPECT_TRUE(fixture::Exists(resource + "/Sprity/spr_hero_strip8.png"));
  EXPECT_TRUE(fixture::Exists(resource + "/Sprity/spr_hero.webp"));
}

// A game information of 256 MiB of RTF, a highly compressible block: its file is written
// as the block is inflated, and the gallery shows its first bytes, saying the text was cut.
constexpr std::size_t kLargeText = 256 * kMiB;
void LargeGameInformation(Project& p) {
  ProjectSections sections = fixture::CompleteSections(p.version);
  std::string& text = sections.game_information.text;
  text = "{\\rtf1 ";
  text.resize(kLargeText - 1, 'x');
  text += '}';
  p.sections = std::move(sections);
}
void GameInformationWrittenWhole(const std::string& resource, const std::vector<std::string>&) {
  const std::string file = resource + "/Projekt/informacje_o_grze.rtf";
  ASSERT_TRUE(fixture::Exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), kLargeText);
  const std::string page = fixture::ReadFile(resource + "/index.html");
  EXPECT_LT(page.size(), kMiB);
  EXPECT_NE(page.find("Tekst skrócony; cały jest w pliku RTF."), std::string::npos);
}

// A code action's code and an instance's creation code of 256 MiB, each a highly
// compressible block: written into the code file as the block is inflated, its first
// mebibyte into the JSON.
void LargeActionCode(Project& p) {
  ProjectSections sections = fixture::CompleteSections(p.version);
  sections.objects[1]->events[0].actions[0].arguments[0].assign(kLargeText, 'x');
  p.sections = std::move(sections);
}
void ActionCodeWrittenWhole(const std::string& resource, const std::vector<std::string>&) {
  const std::string file = resource + "/Obiekty/obj_player--Create.gml";
  ASSERT_TRUE(fixture::Exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), kLargeText);
  // The JSON holds the code's first mebibyte and says it was cut.
  const auto json = nlohmann::json::parse(fixture::ReadFile(resource + "/Obiekty/obj_player.json"));
  const auto& action = json["events"][0]["actions"][0];
  EXPECT_EQ(action["arguments"][0], std::string(kMiB, 'x'));
  EXPECT_EQ(action["arguments"].size(), 8u);
  EXPECT_EQ(action["code_cut"], true);
  EXPECT_EQ(action["code_file"], "obj_player--Create.gml");
}
void LargeRoomCode(Project& p) {
  ProjectSections sections = fixture::CompleteSections(p.version);
  sections.rooms[0]->room.creation_code.assign(kLargeText, 'x');
  p.sections = std::move(sections);
}
void RoomCodeWrittenWhole(const std::string& resource, const std::vector<std::string>&) {
  const std::string file = resource + "/Roomy/rm_level1--kod_utworzenia.gml";
  ASSERT_TRUE(fixture::Exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), kLargeText);
  const auto json = nlohmann::json::parse(fixture::ReadFile(resource + "/Roomy/rm_level1.json"));
  EXPECT_EQ(json["creation_code"], std::string(kMiB, 'x'));
  EXPECT_EQ(json["creation_code_cut"], true);
  EXPECT_EQ(json["creation_code_file"], "rm_level1--kod_utworzenia.gml");
  // The map names the code by its file alone.
  const std::string map = fixture::ReadFile(resource + "/Roomy/rm_level1.tmx");
  EXPECT_LT(map.size(), kMiB);
  EXPECT_NE(map.find("rm_level1--kod_utworzenia.gml"), std::string::npos);
}
void LargeInstanceCode(Project& p) {
  ProjectSections sections = fixture::CompleteSections(p.version);
  sections.rooms[0]->instances[1].creation_code.assign(kLargeText, 'x');
  p.sections = std::move(sections);
}
void InstanceCodeWrittenWhole(const std::string& resource, const std::vector<std::string>&) {
  const std::string file = resource + "/Roomy/rm_level1--instancja_100002.gml";
  ASSERT_TRUE(fixture::Exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), kLargeText);
  const auto json = nlohmann::json::parse(fixture::ReadFile(resource + "/Roomy/rm_level1.json"));
  const auto& instance = json["instances"][1];
  EXPECT_EQ(instance["creation_code"], std::string(kMiB, 'x'));
  EXPECT_EQ(instance["creation_code_cut"], true);
  EXPECT_EQ(instance["creation_code_file"], "rm_level1--instancja_100002.gml");
  EXPECT_EQ(instance["locked"], true);
}

class EverythingCost : public ::testing::TestWithParam<EverythingCase> {};

TEST_P(EverythingCost, StaysWithinTheFileAndTakesTimeInProportion) {
  const EverythingCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kMeasureMemory = false;  // see MemoryBound
  // Nor time: a run without --everything is mostly the start of the process, which the
  // sanitizers slow far less than the writing of JSON and maps that --everything adds, so
  // their ratio says nothing of the program there. What each case writes is still checked.
  constexpr bool kMeasureTime = false;
  constexpr int kAttempts = 1;
#else
  constexpr bool kMeasureMemory = true;
  constexpr bool kMeasureTime = true;
  constexpr int kAttempts = 3;
#endif
  TempDir dir;
  long size = 0;
  std::string path;
  {
    Project project = fixture::CompleteProject(810);
    c.fill(project);
    path = Written(dir, project, &size);
  }
  ::malloc_trim(0);  // the project's items too, which a forked child's peak would count
  // The project's own pages too, given back once it is gone.
  ::malloc_trim(0);
  const auto best = [&](bool everything, Timed* first) {
    double seconds = 1e9;
    for (int attempt = 0; attempt < (kMeasureTime && c.most_times > 0 ? kAttempts : 1); ++attempt) {
      std::filesystem::remove_all(dir / "out");
      std::filesystem::create_directories(dir / "out");
      std::vector<std::string> arguments = {"--events", "--all-versions", path, dir / "out"};
      if (everything) arguments.insert(arguments.begin(), "--everything");
      Timed run = RunCli(arguments);
      EXPECT_EQ(run.result.status, everything ? c.status : 0) << run.result.err;
      seconds = std::min(seconds, run.seconds);
      if (first && attempt == 0) *first = std::move(run);
    }
    return seconds;
  };
  const bool timed = kMeasureTime && c.most_times > 0;
  const double without = timed ? best(false, nullptr) : 0;
  Timed run;
  const double with = best(true, &run);
  // The first run of --everything left its files: the last attempt's are the same.
  c.check(dir / "out/gra.gm6_(zasoby)", fixture::Lines(run.result.out));
  if (kMeasureMemory) {
    EXPECT_LE(run.peak_bytes, size + 24 * kMiB)
        << "peak " << run.peak_bytes / kMiB << " MiB for a project of " << size / 1024 << " KiB";
  }
  if (timed) {
    EXPECT_LT(with, c.most_times * without) << with << " s with --everything, " << without << " s without";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Eight, EverythingCost,
    ::testing::Values(EverythingCase{"script_code", LargeScript, ScriptWrittenWhole, 0},
                      // Status 6: no file of an object can be named by 1 MiB.
                      EverythingCase{"long_object_names", LongObjectNames, CollisionsNamed, 0, 6},
                      // Status 6: no file of an entry can be named by 1 MiB.
                      EverythingCase{"long_entry_names", LongEntryNames, PagesOfLongNames, 0, 6},
                      EverythingCase{"overdrawn_room", OverdrawnRoom, PictureRefused, 40},
                      EverythingCase{"wide_background", WideBackground, WideBackgroundDrawn, 10},
                      EverythingCase{"noise_sprite", NoiseSprite, StripWithoutAnimation, 0},
                      EverythingCase{"bands_sprite", BandsSprite, StripAndAnimation, 0},
                      EverythingCase{"game_information", LargeGameInformation,
                                     GameInformationWrittenWhole, 0},
                      EverythingCase{"action_code", LargeActionCode, ActionCodeWrittenWhole, 0},
                      EverythingCase{"instance_code", LargeInstanceCode, InstanceCodeWrittenWhole, 0},
                      EverythingCase{"room_code", LargeRoomCode, RoomCodeWrittenWhole, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// In 8.x a name of a few bytes in the file may inflate to any length: the manifest keeps the
// sections' names as it keeps the media's, their first 64 KiB each (whole, they would stand
// in memory until the manifest is written at the end).
constexpr std::size_t kManifestEntries = 5;
TEST(ManifestOfLongNames, KeepsTheSectionsNamesAsTheMediasAreKept) {
  TempDir dir;
  std::string path;
  {
    Project project = fixture::CompleteProject(810);
    LongEntryNames(project);
    // A few of each show the rule; the cost of many is the gallery's case above.
    project.sprites.resize(kManifestEntries);
    project.sections->scripts.resize(kManifestEntries);
    project.sections->rooms.resize(kManifestEntries);
    path = Written(dir, project);
  }
  std::filesystem::create_directories(dir / "out");
  const Timed run = RunCli({"--events", "--all-versions", "--everything", "--manifest", path, dir / "out"});
  EXPECT_EQ(run.result.status, 6) << run.result.err;  // no file can be named by 1 MiB
  const auto manifest =
      nlohmann::json::parse(fixture::ReadFile(dir / "out/gra.gm6_(zasoby)/manifest.json"));
  std::size_t scripts = 0;
  for (const auto& file : manifest.at("section_files")) {
    if (file.at("kind") != "script") continue;
    ++scripts;
    EXPECT_EQ(file.at("name").get<std::string>(), std::string(64 * 1024, 'c'));
  }
  EXPECT_EQ(scripts, kManifestEntries);
  for (const auto& sprite : manifest.at("sprites")) {
    EXPECT_EQ(sprite.at("name").get<std::string>(), std::string(64 * 1024, 's'));
  }
}

}  // namespace
