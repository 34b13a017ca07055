// korvane-cli --list, --tidy-names and the closing "Zapisano w:" line, end to end: the real
// binary on projects from the fixture builder, in every version it writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "gm6_fixture.h"

namespace {

namespace fixture = korvane::fixture;
using fixture::Block;
using fixture::Bytes;
using fixture::TempDir;
using Json = nlohmann::json;
using Result = fixture::ProgramResult;

Result RunCli(const std::vector<std::string>& arguments, const std::string& cwd) {
  fixture::ProgramLaunch launch;
  launch.cwd = cwd;
  return fixture::RunProgram(KORVANE_CLI_PATH, arguments, launch);
}

// An image block of `version`'s kind: a zlib-compressed BMP up to 7.x, raw pixels of the
// sprite's 1 x 1 size in 8.x.
Block Image(std::int32_t version, const Bytes& bmp) {
  return version >= 800 ? Block::Raw(fixture::BgraPixels(1, 1)) : Block::Zlib(bmp);
}

std::vector<Json> JsonLines(const std::string& out) {
  std::vector<Json> objects;
  for (const std::string& line : fixture::Lines(out)) objects.push_back(Json::parse(line));
  return objects;
}

// The files of every list.item object, as path -> bytes ("damaged" for a damaged item).
std::map<std::string, std::string> ListedFiles(const std::vector<Json>& objects) {
  std::map<std::string, std::string> files;
  for (const Json& object : objects) {
    if (object["op"] != "list.item") continue;
    for (const Json& file : object["files"]) {
      files[file["path"].get<std::string>()] =
          file["failure"].is_null() ? std::to_string(file["bytes"].get<long long>())
                                    : file["failure"].get<std::string>();
    }
  }
  return files;
}

class ListingTest : public ::testing::TestWithParam<std::int32_t> {
 protected:
  // The complete project of the version, with a damaged background besides its own, a
  // sprite whose middle slot is empty and a sound without data.
  std::string WriteProject() {
    const std::int32_t version = GetParam();
    fixture::Project project = fixture::CompleteProject(version);
    fixture::Background damaged;
    damaged.name = "zepsute";
    damaged.images = {version >= 800 ? Block::Raw("not pixels") : Block::Zlib("BM").WrongAdler()};
    project.backgrounds.push_back(damaged);
    fixture::Sprite gaps;
    gaps.name = "dziury";
    gaps.subimages = {Image(version, "BM1"), std::nullopt, Image(version, "BM3")};
    project.sprites.push_back(gaps);
    project.sounds.push_back(fixture::Sound{true, "cisza", "cisza.wav", std::nullopt});
    fixture::WriteFile(dir_ / "gra.gm6", fixture::Serialize(project));
    fixture::MakeFolders(dir_ / "out");
    return dir_ / "gra.gm6";
  }
  TempDir dir_;
};

// The listing names exactly the files a run then writes, with their sizes, writes nothing
// itself, and in text gives the same files and sizes as in JSON.
TEST_P(ListingTest, NamesTheFilesARunWritesAndWritesNothing) {
  const std::string project = WriteProject();
  const Result listed = RunCli({"--list", "--events", "-a", project, "out"}, dir_.path());
  ASSERT_EQ(listed.status, 6) << listed.err;  // the damaged background is not written in full
  EXPECT_EQ(fixture::ListTree(dir_ / "out"), (std::map<std::string, std::string>{}))
      << "--list wrote into the output folder";
  const std::vector<Json> objects = JsonLines(listed.out);
  ASSERT_GE(objects.size(), 3u);
  EXPECT_EQ(objects.front()["op"], "list.project");
  EXPECT_EQ(objects.front()["format_version"], GetParam());
  EXPECT_EQ(objects.front()["resource_folder"], "out/gra.gm6_(zasoby)");
  EXPECT_EQ(objects.back()["op"], "list.end");
  EXPECT_EQ(objects.back()["complete"], true);
  const std::map<std::string, std::string> listed_files = ListedFiles(objects);
  EXPECT_EQ(objects.back()["files"].get<std::size_t>() + objects.back()["not_made"].get<std::size_t>(),
            listed_files.size());

  // The entries without files are listed too: the sound without data, the sprite's slots.
  bool silent_sound = false;
  for (const Json& object : objects) {
    if (object["op"] == "list.item" && object.value("name", "") == "cisza") {
      silent_sound = object["files"].empty() && object["stored_name"] == "cisza.wav";
    }
    if (object["op"] == "list.item" && object.value("name", "") == "dziury") {
      EXPECT_EQ(object["subimages"], 3);
      ASSERT_EQ(object["files"].size(), 2u);
      EXPECT_EQ(object["files"][1]["subimage"], 2);
    }
  }
  EXPECT_TRUE(silent_sound) << listed.out;

  const Result run = RunCli({"-a", "--quiet", project, "out"}, dir_.path());
  ASSERT_EQ(run.status, 6) << run.err;
  std::map<std::string, std::string> written;
  for (const auto& [path, bytes] : fixture::FilesBelow(dir_ / "out/gra.gm6_(zasoby)")) {
    written[path] = std::to_string(bytes.size());
  }
  std::map<std::string, std::string> expected = written;
  for (auto& [path, size] : expected) {
    if (listed_files.count(path) && listed_files.at(path) == "damaged") {
      EXPECT_EQ(size, "0") << path << ": a damaged item's file is empty";
      size = "damaged";
    }
  }
  EXPECT_EQ(listed_files, expected);

  // The text lists the same files with the same sizes: the last two columns of each line.
  const Result text = RunCli({"--list", "-a", project}, dir_.path());
  EXPECT_EQ(text.status, 6);
  const std::vector<std::string> lines = fixture::Lines(text.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "gra.gm6 (version " + std::to_string(GetParam()) + "), files under ./gra.gm6_(zasoby):");
  std::map<std::string, std::string> text_files;
  static const std::regex file_line(R"(.* ([0-9]+|damaged)  ((Obrazy z loadingu|Ikona|Soundy|Sprity|Backgroundy)/.*))");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, file_line)) text_files[m[2].str()] = m[1].str();
  }
  EXPECT_EQ(text_files, listed_files) << text.out;
  EXPECT_FALSE(fixture::Exists(dir_ / "gra.gm6_(zasoby)")) << "--list wrote into the working folder";
}

INSTANTIATE_TEST_SUITE_P(Versions, ListingTest, ::testing::ValuesIn(fixture::kAllVersions),
                         [](const auto& info) { return std::to_string(info.param); });

// A project's listing in a batch: each project's objects carry its number, in text its lines
// follow its line of the batch; nothing is written.
TEST(ListingBatch, ListsEveryProjectAndWritesNothing) {
  TempDir dir;
  fixture::WriteFile(dir / "a.gm6", fixture::Serialize(fixture::CompleteProject()));
  fixture::WriteFile(dir / "b.gmk", fixture::Serialize(fixture::CompleteProject(800)));
  fixture::MakeFolders(dir / "out");
  const Result json = RunCli({"--list", "--events", "-a", "--batch", "out", "a.gm6", "b.gmk"}, dir.path());
  EXPECT_EQ(json.status, 0) << json.err;
  std::map<int, std::vector<std::string>> ops;
  for (const Json& object : JsonLines(json.out)) {
    ops[object["project"].get<int>()].push_back(object["op"].get<std::string>());
  }
  ASSERT_EQ(ops.size(), 2u) << json.out;  // each project's listing and its batch.result
  for (int project : {1, 2}) {
    EXPECT_EQ(ops[project].front(), "list.project");
    EXPECT_EQ(std::count(ops[project].begin(), ops[project].end(), "list.end"), 1);
    EXPECT_EQ(std::count(ops[project].begin(), ops[project].end(), "batch.result"), 1);
  }
  const Result text = RunCli({"--list", "-a", "-j", "1", "--batch", "out", "a.gm6", "b.gmk"}, dir.path());
  EXPECT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = fixture::Lines(text.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(1/2 a\.gm6: [0-9]+ files, 0 not made, completed)"))) << lines[0];
  EXPECT_EQ(lines[1], "a.gm6 (version 600), files under out/a.gm6_(zasoby):");
  EXPECT_EQ(fixture::ListTree(dir / "out"), (std::map<std::string, std::string>{}));
  EXPECT_EQ(text.err.find("Zapisano w:"), std::string::npos) << "a listing wrote nothing";
}

// ---------------------------------------------------------------------------------------
// --tidy-names

struct PaddingCase {
  std::int32_t version;
  int count;                    // the sprite's subimages
  const char* first;            // its first and last files with --tidy-names
  const char* last;
  const char* last_by_default;  // its last file without
};

void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.version << "/" << c.count; }

class TidyPadding : public ::testing::TestWithParam<PaddingCase> {};

// Subimage numbers take as many digits as the sprite's count, so that they sort in slot
// order; without the option the names stay as they were.
TEST_P(TidyPadding, PadsToTheWidthOfTheCount) {
  const PaddingCase& c = GetParam();
  TempDir dir;
  fixture::Project project = fixture::CompleteProject(c.version);
  project.sprites.resize(1);
  project.sprites[0].name = "s";
  project.sprites[0].width = project.sprites[0].height = 1;
  project.sprites[0].subimages.assign(c.count, Image(c.version, "BM"));
  fixture::WriteFile(dir / "gra.gm6", fixture::Serialize(project));
  for (const char* folder : {"tidy", "plain"}) fixture::MakeFolders(dir / folder);
  const Result tidy = RunCli({"-a", "-q", "--tidy-names", "gra.gm6", "tidy"}, dir.path());
  const Result plain = RunCli({"-a", "-q", "gra.gm6", "plain"}, dir.path());
  ASSERT_EQ(tidy.status, 0) << tidy.err;
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::vector<std::string> names;
  for (const auto& [path, bytes] : fixture::FilesBelow(dir / "tidy/gra.gm6_(zasoby)/Sprity")) names.push_back(path);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(c.count));
  // Sorted by name they are in slot order: first and last where the slots put them.
  EXPECT_EQ(names.front(), c.first);
  EXPECT_EQ(names.back(), c.last);
  for (const std::string& name : names) EXPECT_EQ(name.size(), names.front().size()) << name;
  EXPECT_TRUE(fixture::Exists(dir / (std::string("plain/gra.gm6_(zasoby)/Sprity/") + c.last_by_default)));
  EXPECT_TRUE(fixture::Exists(dir / "plain/gra.gm6_(zasoby)/Sprity/s_0.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TidyPadding,
    ::testing::Values(PaddingCase{600, 1, "s_0.bmp", "s_0.bmp", "s_0.bmp"},
                      PaddingCase{600, 9, "s_0.bmp", "s_8.bmp", "s_8.bmp"},
                      PaddingCase{600, 10, "s_00.bmp", "s_09.bmp", "s_9.bmp"},
                      PaddingCase{600, 11, "s_00.bmp", "s_10.bmp", "s_10.bmp"},
                      PaddingCase{600, 101, "s_000.bmp", "s_100.bmp", "s_100.bmp"},
                      PaddingCase{530, 12, "s_00.bmp", "s_11.bmp", "s_11.bmp"},
                      PaddingCase{701, 10, "s_00.bmp", "s_09.bmp", "s_9.bmp"},
                      PaddingCase{800, 10, "s_00.bmp", "s_09.bmp", "s_9.bmp"},
                      PaddingCase{810, 100, "s_000.bmp", "s_099.bmp", "s_99.bmp"}),
    [](const auto& info) {
      return std::to_string(info.param.version) + "_" + std::to_string(info.param.count);
    });

struct SoundCase {
  const char* label;
  std::int32_t version;
  const char* stored_name;
  const char* extension;
  const char* tidy;   // the file with --tidy-names
  const char* plain;  // without
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.label; }

class TidySounds : public ::testing::TestWithParam<SoundCase> {};

// A sound stored without a file name is named by its recorded extension; one with a name
// keeps it; one with neither stays as it was. The manifest names the files written.
TEST_P(TidySounds, GiveAnUnnamedSoundItsExtension) {
  const SoundCase& c = GetParam();
  TempDir dir;
  fixture::Project project = fixture::CompleteProject(c.version);
  project.sounds.resize(1);
  project.sounds[0].name = "dzwiek";
  project.sounds[0].stored_name = c.stored_name;
  project.sounds[0].extension = c.extension;
  fixture::WriteFile(dir / "gra.gm6", fixture::Serialize(project));
  for (const char* folder : {"tidy", "plain"}) fixture::MakeFolders(dir / folder);
  const Result tidy = RunCli({"-a", "-q", "-m", "-t", "gra.gm6", "tidy"}, dir.path());
  const Result plain = RunCli({"-a", "-q", "gra.gm6", "plain"}, dir.path());
  ASSERT_EQ(tidy.status, 0) << tidy.err;
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto tidy_files = fixture::FilesBelow(dir / "tidy/gra.gm6_(zasoby)/Soundy");
  ASSERT_EQ(tidy_files.size(), 1u);
  EXPECT_EQ(tidy_files.begin()->first, c.tidy);
  const auto plain_files = fixture::FilesBelow(dir / "plain/gra.gm6_(zasoby)/Soundy");
  ASSERT_EQ(plain_files.size(), 1u);
  EXPECT_EQ(plain_files.begin()->first, c.plain);
  EXPECT_EQ(tidy_files.begin()->second, plain_files.begin()->second) << "the same sound";
  const Json manifest = Json::parse(fixture::ReadFile(dir / "tidy/gra.gm6_(zasoby)/manifest.json"));
  EXPECT_EQ(manifest["sounds"][0]["file"]["path"], std::string("Soundy/") + c.tidy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TidySounds,
    ::testing::Values(SoundCase{"v600_unnamed", 600, "", ".mid", "dzwiek--.mid", "dzwiek--"},
                      SoundCase{"v600_named", 600, "bum.wav", ".mid", "dzwiek--bum.wav", "dzwiek--bum.wav"},
                      SoundCase{"v600_extension_without_dot", 600, "", "ogg", "dzwiek--.ogg", "dzwiek--"},
                      SoundCase{"v600_neither", 600, "", "", "dzwiek--", "dzwiek--"},
                      SoundCase{"v600_unsafe_extension", 600, "", ".m d", "dzwiek--.m_d", "dzwiek--"},
                      SoundCase{"v701_unnamed", 701, "", ".wav", "dzwiek--.wav", "dzwiek--"},
                      SoundCase{"v800_unnamed", 800, "", ".mp3", "dzwiek--.mp3", "dzwiek--"},
                      SoundCase{"v810_named", 810, "a.ogg", ".mp3", "dzwiek--a.ogg", "dzwiek--a.ogg"},
                      SoundCase{"v530_named_by_its_own_name", 530, "", ".mid", "dzwiek--dzwiek.mid",
                                "dzwiek--dzwiek.mid"}),
    [](const auto& info) { return std::string(info.param.label); });

class TidyClashes : public ::testing::TestWithParam<std::int32_t> {};

// Names that come out equal get "~2", "~3", ... with --tidy-names too, claimed on the whole
// file name: a sound named by its extension and one whose stored name is that extension
// would share a file, and do not. The manifest lists every name written.
TEST_P(TidyClashes, EqualNamesGetTheirNumbers) {
  const std::int32_t version = GetParam();
  TempDir dir;
  fixture::Project project = fixture::CompleteProject(version);
  project.sounds.clear();
  for (const char* stored : {"", "", ".mid"}) {
    project.sounds.push_back(fixture::Sound{true, "a", stored, Block::Raw("RIFF")});
    project.sounds.back().extension = ".mid";
    if (version < 800) project.sounds.back().data = Block::Zlib("RIFF");
  }
  project.sprites.resize(2);
  for (fixture::Sprite& sprite : project.sprites) {
    sprite.name = "a";
    sprite.width = sprite.height = 1;
    sprite.subimages.assign(10, Image(version, "BM"));
  }
  fixture::WriteFile(dir / "gra.gm6", fixture::Serialize(project));
  fixture::MakeFolders(dir / "out");
  const Result r = RunCli({"-a", "-q", "-m", "--tidy-names", "gra.gm6", "out"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string resources = dir / "out/gra.gm6_(zasoby)";
  std::set<std::string> sounds;
  for (const auto& [path, bytes] : fixture::FilesBelow(resources + "/Soundy")) sounds.insert(path);
  EXPECT_EQ(sounds, (std::set<std::string>{"a--.mid", "a~2--.mid", "a~3--.mid"}));
  for (const char* file : {"a_00.bmp", "a_09.bmp", "a~2_00.bmp", "a~2_09.bmp"}) {
    EXPECT_TRUE(fixture::Exists(resources + "/Sprity/" + file)) << file;
  }
  // Every path the manifest names is a file on disk, and every file is named.
  const Json manifest = Json::parse(fixture::ReadFile(resources + "/manifest.json"));
  std::set<std::string> named;
  for (const Json& sound : manifest["sounds"]) named.insert(sound["file"]["path"].get<std::string>());
  for (const Json& sprite : manifest["sprites"]) {
    for (const Json& subimage : sprite["subimages"]) named.insert(subimage["path"].get<std::string>());
  }
  std::set<std::string> on_disk;
  for (const auto& [path, bytes] : fixture::FilesBelow(resources)) {
    if (path.rfind("Soundy/", 0) == 0 || path.rfind("Sprity/", 0) == 0) on_disk.insert(path);
  }
  EXPECT_EQ(named, on_disk);
}

INSTANTIATE_TEST_SUITE_P(Versions, TidyClashes, ::testing::Values(600, 701, 800, 810),
                         [](const auto& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// "Zapisano w:": where the files went, as the last line of standard error in text mode.

struct SavedInCase {
  const char* label;
  std::vector<std::string> arguments;
  int status;
  const char* last_line;  // nullptr: no "Zapisano w:" line at all
};

void PrintTo(const SavedInCase& c, std::ostream* os) { *os << c.label; }

class SavedIn : public ::testing::TestWithParam<SavedInCase> {};

TEST_P(SavedIn, EndsTextModeWithWhereTheFilesWent) {
  const SavedInCase& c = GetParam();
  TempDir dir;
  fixture::WriteFile(dir / "gra.gm6", fixture::Serialize(fixture::CompleteProject()));
  fixture::WriteFile(dir / "zly.gm6", "1234567");
  fixture::MakeFolders(dir / "out");
  const Result r = RunCli(c.arguments, dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::vector<std::string> lines = fixture::Lines(r.err);
  if (c.last_line) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Zapisano w: ", 0) == 0; }),
              1);
  } else {
    EXPECT_EQ(r.err.find("Zapisano w: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Zapisano w: "), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.out.find("Zapisano w: "), std::string::npos) << "on standard output";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedIn,
    ::testing::Values(
        SavedInCase{"text", {"gra.gm6", "out"}, 0, "Zapisano w: out/gra.gm6_(zasoby)"},
        SavedInCase{"quiet", {"-q", "gra.gm6", "out"}, 0, "Zapisano w: out/gra.gm6_(zasoby)"},
        SavedInCase{"output_folder_as_given", {"gra.gm6", "./out/"}, 0, "Zapisano w: ./out//gra.gm6_(zasoby)"},
        SavedInCase{"events", {"--events", "gra.gm6", "out"}, 0, nullptr},
        SavedInCase{"project_refused", {"zly.gm6", "out"}, 4, nullptr},
        SavedInCase{"no_output_folder", {"gra.gm6", "brak"}, 3, nullptr},
        SavedInCase{"list", {"--list", "gra.gm6", "out"}, 0, nullptr},
        SavedInCase{"batch", {"--batch", "out", "gra.gm6"}, 0, "Zapisano w: out"},
        SavedInCase{"quiet_batch", {"-q", "--batch", "out", "gra.gm6"}, 0, "Zapisano w: out"},
        SavedInCase{"batch_of_refused_projects", {"--batch", "out", "zly.gm6"}, 4, nullptr},
        SavedInCase{"batch_events", {"--events", "--batch", "out", "gra.gm6"}, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
