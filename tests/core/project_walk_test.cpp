/*
 * Serializes a described project to gra.gm6, runs ExtractResources on it with a recording window,
 * and compares the log, the progress bar, the status line and the files on disk with what the
 * description calls for. The fixture's Walk and WalkBytes do the writing and running; the tests
 * then read the window and the resource folder. Tables cover unusual but complete projects,
 * damaged ones, and walks ended by other causes such as a stop request or a throwing window. The
 * remaining tests cover truncation at many offsets, repeated runs and output folders that cannot
 * be used.
 */
#include "run/project_walk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "gm6_fixture.h"
#include "largest_allocation.h"
#include "recording_window.h"
#include "common/texts.h"

namespace korvane {
namespace {

using namespace fixture;
using Files = std::map<std::string, Bytes>;  // path under the resource folder -> content

class WalkTest : public ::testing::Test {
 protected:
  // Serialize records the section offsets in marks_, which ExpectedPositions needs; WalkBytes
  // alone leaves marks_ as it was, so a test that calls it directly cannot rely on those
  // positions.
  WalkEnd Walk(const Project& project) { return WalkBytes(fixture::Serialize(project, &marks_)); }

  // Can be called repeatedly in one test: the project file is written anew and the window
  // replaced, so the log starts fresh, but the output folder and its files stay. The result of
  // mkdir is ignored because the folder already exists from the second call on.
  WalkEnd WalkBytes(const Bytes& bytes) {
    size_ = static_cast<std::int64_t>(bytes.size());
    fixture::WriteFile(dir_ / "gra.gm6", bytes);
    ::mkdir((dir_ / "out").c_str(), 0777);
    window_ = std::make_unique<fixture::RecordingWindow>(dir_ / "gra.gm6", dir_ / "out");
    return ExtractResources(*window_).end;
  }

  // The resource folder is named after the project file with its extension, plus a suffix, and
  // lies directly in the output folder.
  std::string Resource() const { return dir_ / "out/gra.gm6_(zasoby)"; }

  Files FilesOnDisk() const { return fixture::FilesBelow(Resource()); }

  // Where the walk moves the bar on a complete walk: every mark but the end, then full.
  std::vector<std::int32_t> ExpectedPositions() const {
    std::vector<std::int32_t> positions{0};
    for (const auto& mark : marks_) {
      // The end mark is left out because the last move goes to the file's size instead, which may
      // lie beyond that mark when bytes follow the last section.
      if (mark.name != "end") positions.push_back(static_cast<std::int32_t>(mark.offset));
    }
    positions.push_back(static_cast<std::int32_t>(size_));
    return positions;
  }

  // Holds both the project file and the output folder, so the files that FilesOnDisk reads last as
  // long as the fixture.
  fixture::TempDir dir_;
  std::unique_ptr<fixture::RecordingWindow> window_;
  std::vector<fixture::Mark> marks_;
  std::int64_t size_ = 0;
};

TEST_F(WalkTest, CompleteProjectLogsEveryItemWritesEveryFileAndTracksTheReadPosition) {
  EXPECT_EQ(Walk(fixture::CompleteProject()), WalkEnd::Completed);
  EXPECT_EQ(window_->StyledLog(), fixture::CompleteProjectLog("boom.wav"));
  // The comparison is of the whole folder, so an extra file fails as surely as a missing one. The
  // icon's content is given with its length because it starts with zero bytes, at which a plain
  // literal would end.
  EXPECT_EQ(FilesOnDisk(), (Files{
                               {"Obrazy z loadingu/BackLoadingBar.bmp", "back bar pixels"},
                               {"Obrazy z loadingu/FrontLoadingBar.bmp", "front bar pixels"},
                               {"Obrazy z loadingu/LoadingImage.bmp", "loading image pixels"},
                               {"Ikona/ikona.ico", Bytes("\x00\x00\x01\x00 icon", 10)},
                               {"Soundy/snd_boom--boom.wav", "RIFF boom"},
                               {"Sprity/spr_hero_0.bmp", "hero 0"},
                               {"Sprity/spr_hero_1.bmp", "hero 1"},
                               {"Backgroundy/bg_sky.bmp", "sky"},
                           }));
  EXPECT_EQ(window_->ProgressPositions(), ExpectedPositions());
  // The log is cleared and the bar's range set before the first position is sent; the maximum is
  // the project file's size in bytes, so positions are plain read offsets.
  const std::vector<std::string> start(window_->operations.begin(), window_->operations.begin() + 4);
  EXPECT_EQ(start, (std::vector<std::string>{"log.clear", "pbar.min 0",
                                             "pbar.max " + std::to_string(size_), "pbar.pos 0"}));
  // The summary is the last thing the window is told. The eight files are three loading images,
  // the icon, one sound, two subimages and one background.
  EXPECT_EQ(window_->operations.back(), "status Wyciągnięto 8 plik(ów.)");
}

struct WalkCase {
  const char* label;
  std::function<void(Project&)> edit;  // applied to an empty project
  std::vector<std::string> log;        // item lines, headings left out
  // The icon is not listed here; the test adds it to the expected files itself.
  Files files;
  // Counts writes, not files on disk: a background whose two images go to the same file adds two.
  int count;            // files written in full, the icon included
  int not_written = 0;  // items whose file was not
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.label; }

class WalkSections : public WalkTest, public ::testing::WithParamInterface<WalkCase> {};

// Runs one row of the table on a project that holds nothing but a one-byte icon and what the row's
// edit adds. A row passes only if the walk completes, so these are inputs the walk must accept,
// however odd.
TEST_P(WalkSections, LogFilesCountAndProgress) {
  const WalkCase& c = GetParam();
  Project project;
  project.icon = Block::Raw("I");
  c.edit(project);
  EXPECT_EQ(Walk(project), WalkEnd::Completed);

  std::vector<std::string> items;
  for (const auto& line : window_->StyledLog()) {
    // Item lines are the plain ones; headings carry another style and drop out here. The icon's
    // own line is the same for all rows and is left out too. Cutting the six characters of
    // \"plain:\" keeps the leading spaces, which show how deep an item lies.
    if (line.rfind("plain:", 0) == 0 && line != "plain: Jest.") items.push_back(line.substr(6));
  }
  EXPECT_EQ(items, c.log);
  Files expected = c.files;
  // Added after the row's files were copied, so a row that expects no files of its own still
  // requires the icon.
  expected["Ikona/ikona.ico"] = "I";
  EXPECT_EQ(FilesOnDisk(), expected);
  // Every item whose file was written is counted, replaced files included.
  EXPECT_EQ(window_->LastStatus(),
            "Wyciągnięto " + std::to_string(c.count) +
                (c.not_written ? " plik(ów.), nie zapisano " + std::to_string(c.not_written) + "."
                               : std::string(" plik(ów.)")));
  // Walk has just filled marks_ for this project, so the positions expected are those of this
  // row's sections, also where a section is empty.
  EXPECT_EQ(window_->ProgressPositions(), ExpectedPositions());
}

// Images and sounds are stored compressed and expected on disk unpacked; the icon is built with
// Block::Raw instead and must come out byte for byte as stored.
Block Z(const Bytes& payload) { return Block::Zlib(payload); }

// The two \"Nie znaleziono\" lines depend on the mode and the flag, not on the images: bar_mode 2
// with no bar stored logs nothing about bars, and a nonzero loading_flag with no image logs
// nothing about the loading image. A count of 1 means that only the icon was written.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkSections,
    ::testing::Values(
        WalkCase{"bars_mode_other_than_2", [](Project& p) { p.bar_mode = 1; },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image."}, {}, 1},
        WalkCase{"bars_mode_2_both_markers_minus_1", [](Project& p) { p.bar_mode = 2; },
                 {" Nie znaleziono loading image."}, {}, 1},
        WalkCase{"bars_front_only",
                 [](Project& p) {
                   // With the mode at 2, a missing back bar is passed over without a line while
                   // the front bar is still extracted.
                   p.bar_mode = 2;
                   p.front_bar = Z("front");
                 },
                 {" Front progress bar image", " Nie znaleziono loading image."},
                 {{"Obrazy z loadingu/FrontLoadingBar.bmp", "front"}}, 2},
        WalkCase{"loading_flag_set_marker_minus_1", [](Project& p) { p.loading_flag = 1; },
                 {" Nie znaleziono progress barów."}, {}, 1},
        WalkCase{"loading_image_with_any_nonzero_flag",
                 [](Project& p) {
                   // A negative flag counts as set just as 1 does; only zero means that there is
                   // no loading image.
                   p.loading_flag = -5;
                   p.loading_image = Z("splash");
                 },
                 {" Nie znaleziono progress barów.", " Loading image"},
                 {{"Obrazy z loadingu/LoadingImage.bmp", "splash"}}, 2},
        WalkCase{"stretch_with_pairs_and_entries",
                 [](Project& p) {
                   // These strings, one pair half empty and one entry empty, leave no trace in the
                   // log. The sound after them is the proof: it comes out right only if the walk
                   // skipped exactly their bytes.
                   p.stretch_first = "some text";
                   p.stretch_pairs = {{"a", "b"}, {"", "cc"}};
                   p.stretch_entries = {"x", "", "yyy"};
                   p.sounds = {Sound{true, "s", "s.wav", Z("wave")}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " s (s.wav)"},
                 {{"Soundy/s--s.wav", "wave"}}, 2},
        WalkCase{"sounds_absent_and_without_data",
                 [](Project& p) {
                   // Neither an absent sound nor one without data gets a line or a file. The third
                   // sound shows that the walk still stands at the right byte after both kinds.
                   p.sounds = {Sound{false, "", "", {}}, Sound{true, "nodata", "n.wav", {}},
                               Sound{true, "po", "po.wav", Z("after")}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " po (po.wav)"},
                 {{"Soundy/po--po.wav", "after"}}, 2},
        WalkCase{"sound_names_made_safe",
                 [](Project& p) { p.sounds = {Sound{true, "Kot 2", "a/b:c.d", Z("meow")}}; },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.",
                  " Kot_2 (a_b_c.d)"},
                 {{"Soundy/Kot_2--a_b_c.d", "meow"}}, 2},
        WalkCase{"sprite_slots_with_gaps_and_empty_sprites",
                 [](Project& p) {
                   // File numbers are slot numbers, not a running count: with slot 1 empty the
                   // files are gap_0 and gap_2. A sprite with no images still logs its name,
                   // whereas the absent sprite logs nothing.
                   p.sprites = {Sprite{true, "gap", {Z("zero"), std::nullopt, Z("two")}, {}},
                                Sprite{true, "none", {}, {}},
                                Sprite{true, "blank", {std::nullopt, std::nullopt}, {}},
                                Sprite{false, "", {}, {}}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " gap",
                  "   Subimage 0", "   Subimage 2", " none", " blank"},
                 {{"Sprity/gap_0.bmp", "zero"}, {"Sprity/gap_2.bmp", "two"}}, 3},
        WalkCase{"empty_names",
                 [](Project& p) {
                   // An empty name is kept empty: the log line is a lone space, and the files are
                   // _0.bmp, _1.bmp and .bmp. The count is 4: the icon, two subimages and one
                   // background.
                   p.sprites = {Sprite{true, "", {Z("a"), Z("b")}, {}}};
                   p.backgrounds = {Background{true, "", {Z("bg")}, {}}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " ",
                  "   Subimage 0", "   Subimage 1", " "},
                 {{"Sprity/_0.bmp", "a"}, {"Sprity/_1.bmp", "b"}, {"Backgroundy/.bmp", "bg"}}, 4},
        WalkCase{"dots_stay_inside_the_subfolder",
                 [](Project& p) {
                   // The name \"..\" is not altered. The text joined to it makes it an ordinary
                   // file name: .._0.bmp for the subimage, and two dots plus .bmp for the
                   // background.
                   p.sprites = {Sprite{true, "..", {Z("dots")}, {}}};
                   p.backgrounds = {Background{true, "..", {Z("bg")}, {}}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " ..",
                  "   Subimage 0", " .."},
                 {{"Sprity/.._0.bmp", "dots"}, {"Backgroundy/...bmp", "bg"}}, 3},
        WalkCase{"background_with_several_images_keeps_the_last",
                 [](Project& p) {
                   // Background images carry no slot number, so both stored images go to niebo.bmp
                   // and the later one remains. The name is logged once per stored image, and the
                   // count is 3: the icon and two writes to the same file.
                   p.backgrounds = {Background{true, "niebo", {Z("one"), std::nullopt, Z("three")}, {}},
                                    Background{false, "", {}, {}}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " niebo",
                  " niebo"},
                 {{"Backgroundy/niebo.bmp", "three"}}, 3},
        // Names equal after SafeFileName, or equal but for letter case, are numbered in the
        // order they come; a name that already ends in ~2 is numbered in turn.
        WalkCase{"equal_safe_names_are_numbered",
                 [](Project& p) {
                   // Space and hyphen both become an underscore, so \"a b\" and \"a-b\" clash. The
                   // third claimant, A_B, gets ~3 though its case differs. The stored name a_b~2
                   // is already taken by the second sprite and becomes a_b~2~2. The sprite
                   // \"none\" has no images but holds its name, so \"None\" becomes None~2.
                   p.sprites = {Sprite{true, "a b", {Z("first")}, {}},
                                Sprite{true, "a-b", {Z("second")}, {}},
                                Sprite{true, "A_B", {Z("third")}, {}},
                                Sprite{true, "a_b~2", {Z("fourth")}, {}},
                                Sprite{false, "", {}, {}}, Sprite{true, "none", {}, {}},
                                Sprite{true, "None", {Z("fifth")}, {}}};
                   // Backgrounds have their own set of names: the first is plain a_b although a
                   // sprite has that name. A dot is kept, so a.b does not clash. The count of 9 is
                   // the icon, five sprites and three backgrounds.
                   p.backgrounds = {Background{true, "a b", {Z("bg")}, {}},
                                    Background{true, "a.b", {Z("bg2")}, {}},
                                    Background{true, "a_b", {Z("bg3")}, {}}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " a_b",
                  "   Subimage 0", " a_b~2", "   Subimage 0", " A_B~3", "   Subimage 0",
                  " a_b~2~2", "   Subimage 0", " none", " None~2", "   Subimage 0", " a_b", " a.b",
                  " a_b~2"},
                 {{"Sprity/a_b_0.bmp", "first"}, {"Sprity/a_b~2_0.bmp", "second"},
                  {"Sprity/A_B~3_0.bmp", "third"}, {"Sprity/a_b~2~2_0.bmp", "fourth"},
                  {"Sprity/None~2_0.bmp", "fifth"}, {"Backgroundy/a_b.bmp", "bg"},
                  {"Backgroundy/a.b.bmp", "bg2"}, {"Backgroundy/a_b~2.bmp", "bg3"}}, 9},
        // A sound claims its whole file name: the same name with another stored name is
        // no clash, and a sound without data still claims its name.
        WalkCase{"sounds_claim_their_whole_file_name",
                 [](Project& p) {
                   // The second sound has no data and appears nowhere, yet it takes ~2, so the
                   // third becomes A_B~3--X.WAV. The number goes on the sound's name, before the
                   // two hyphens. The fourth differs in its stored file name and stays unnumbered.
                   p.sounds = {Sound{true, "a b", "x.wav", Z("one")}, Sound{true, "a-b", "x.wav", {}},
                               Sound{true, "A B", "X.WAV", Z("three")},
                               Sound{true, "a b", "y.wav", Z("four")}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " a_b (x.wav)",
                  " A_B~3 (X.WAV)", " a_b (y.wav)"},
                 {{"Soundy/a_b--x.wav", "one"}, {"Soundy/A_B~3--X.WAV", "three"},
                  {"Soundy/a_b--y.wav", "four"}}, 4},
        WalkCase{"damaged_block_gives_an_empty_file_and_a_note",
                 [](Project& p) {
                   // A wrong checksum spoils one block but not its length, so the walk can go on
                   // to the next subimage. The empty d_0.bmp exists on disk but counts as not
                   // written; the count of 2 is the icon and d_1.bmp.
                   p.sprites = {Sprite{true, "d", {Block::Zlib("x").WrongAdler(), Z("ok")}, {}}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.", " d",
                  "   Subimage 0", "   Uszkodzone dane, plik jest pusty.", "   Subimage 1"},
                 {{"Sprity/d_0.bmp", ""}, {"Sprity/d_1.bmp", "ok"}}, 2, 1},
        // A fragment longer than any file name: the log shows its first 255 bytes, and no
        // path is made for it.
        WalkCase{"name_longer_than_any_file_name",
                 [](Project& p) {
                   // The two cases differ in which part is too long: the sprite's own name, and
                   // the sound's stored file name behind a short \"s\". Both items are still
                   // logged and their data passed over, so the sprite after the sound is read
                   // correctly.
                   p.sprites = {Sprite{true, std::string(300, 'n'), {Z("pixels")}, {}}};
                   p.sounds = {Sound{true, "s", std::string(256, 'w'), Z("wave")}};
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image.",
                  " s (" + std::string(255, 'w') + "…)", "   Nie zapisano: zbyt długa nazwa.",
                  " " + std::string(255, 'n') + "…", "   Subimage 0",
                  "   Nie zapisano: zbyt długa nazwa."},
                 {}, 1, 2},
        WalkCase{"negative_counts_mean_no_entries",
                 [](Project& p) {
                   // The declared counts replace the real ones in the file. A negative count, down
                   // to the lowest 32-bit value, is treated like zero and the walk completes; it
                   // is not handled as damage, unlike a negative length.
                   p.declared_sound_count = -3;
                   p.declared_sprite_count = std::numeric_limits<std::int32_t>::min();
                   p.declared_background_count = 0;
                 },
                 {" Nie znaleziono progress barów.", " Nie znaleziono loading image."}, {}, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WalkTest, DataFlagZeroStillSkipsTheSoundsTrailingBytes) {
  Project project;
  // The sound without data comes first, so a walk that failed to skip its trailing bytes would
  // misread the next sound and the sprite after it.
  project.sounds = {Sound{true, "cisza", "c.wav", {}}, Sound{true, "po", "po.wav", Z("x")}};
  project.sprites = {Sprite{true, "po_dzwiekach", {Z("s")}, {}}};
  EXPECT_EQ(Walk(project), WalkEnd::Completed);
  // The icon, the second sound and the sprite; the first sound has no data and so no file.
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 3 plik(ów.)");
}

constexpr char kCutShortLine[] = "Przerwano: plik projektu jest uszkodzony lub niekompletny.";

// Cutting the complete project at every offset: the walk stops where the file ends, keeps
// the files written before that point, says that it was cut short, and always ends with a
// full bar and the summary.
TEST_F(WalkTest, TruncationAtEveryOffsetEndsTheWalkWithTheSummary) {
  std::vector<fixture::Mark> marks;
  const Bytes complete = fixture::Serialize(fixture::CompleteProject(), &marks);
  fixture::TempDir reference_dir;
  std::vector<std::string> complete_log;
  Files complete_files;
  {
    // The uncut walk supplies the reference: its log lines without style, and its files. Both are
    // copied out because the later walks replace the window and the folder.
    WalkBytes(complete);
    complete_log = window_->LogLines();
    complete_files = FilesOnDisk();
  }
  const std::int64_t end = fixture::MarkOffset(marks, "end");
  for (std::size_t cut = 112; cut < complete.size(); cut += 1) {
    // Without this, the files of the reference walk would still be there and would be counted as
    // written by the cut one.
    std::filesystem::remove_all(Resource());
    const WalkEnd result = WalkBytes(complete.substr(0, cut));
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // The walk needs no byte from the end mark on, so a cut at that mark or later still completes.
    const bool cut_short = static_cast<std::int64_t>(cut) < end;
    EXPECT_EQ(result, cut_short ? WalkEnd::CutShort : WalkEnd::Completed);
    auto log = window_->StyledLog();
    if (cut_short) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), std::string("plain:") + kCutShortLine);
      // The closing line does not occur in the reference log; with it removed, the rest must be a
      // prefix of that log.
      log.pop_back();
    }
    // Only the style in front of the first colon is removed, so a heading such as \"Ikona:\" keeps
    // its own colon and matches the reference line.
    for (auto& line : log) line = line.substr(line.find(':') + 1);
    ASSERT_LE(log.size(), complete_log.size());
    EXPECT_TRUE(std::equal(log.begin(), log.end(), complete_log.begin()));
    const Files files = FilesOnDisk();
    // A file is either absent or whole: a block cut in the middle must not leave a partial file. A
    // path unknown to the complete walk fails as well, since at() throws for it.
    for (const auto& [path, content] : files) EXPECT_EQ(content, complete_files.at(path)) << path;
    EXPECT_EQ(window_->position, window_->maximum);
    // The bar's range follows the shortened file, not the length the complete project would have.
    EXPECT_EQ(window_->maximum, static_cast<std::int32_t>(cut));
    EXPECT_EQ(window_->LastStatus(), "Wyciągnięto " + std::to_string(files.size()) +
                                         (cut_short ? " plik(ów.), przerwano." : " plik(ów.)"));
  }
}

struct FailureCase {
  const char* label;
  std::function<void(Project&)> edit;  // applied to the complete project
  // The last line the walk logs before the cut-short line, which shows how far it came.
  std::string last_log_line;
  int count;
  // Only the paths are used; the contents are ignored. A path may name a folder, which then must
  // not have been created either.
  Files absent;  // files that must not exist
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class WalkFailures : public WalkTest, public ::testing::WithParamInterface<FailureCase> {};

// A block length that is negative or reaches beyond the file ends the walk, because the start of
// whatever follows can no longer be found. What was written before stays and is counted.
TEST_P(WalkFailures, EndTheWalkWithTheCutShortLineTheSummaryAndAFullBar) {
  Project project = fixture::CompleteProject();
  GetParam().edit(project);
  EXPECT_EQ(Walk(project), WalkEnd::CutShort);
  const auto log = window_->LogLines();
  ASSERT_GE(log.size(), 2u);
  // The failing item has no line of its own: for the icon the last line is still its heading,
  // without the \" Jest.\" that follows on success.
  EXPECT_EQ(log[log.size() - 2], GetParam().last_log_line);
  EXPECT_EQ(log.back(), kCutShortLine);
  EXPECT_EQ(window_->LastStatus(),
            "Wyciągnięto " + std::to_string(GetParam().count) + " plik(ów.), przerwano.");
  EXPECT_EQ(window_->position, window_->maximum);
  EXPECT_EQ(window_->maximum, size_);
  for (const auto& [path, unused] : GetParam().absent) EXPECT_FALSE(fixture::Exists(Resource() + "/" + path)) << path;
  // Nothing but the cut-short line, the full bar and the summary follows the failure: no
  // error line, no box.
  const auto& ops = window_->operations;
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[ops.size() - 3], std::string("log.add ") + kCutShortLine);
  // rfind with start 0 can match only at the beginning, so this is a prefix test for the bar's
  // move between the cut-short line and the summary.
  EXPECT_EQ(ops[ops.size() - 2].rfind("pbar.pos ", 0), 0u);
}

// The counts follow the order of the file: 3 for the loading images, 4 with the icon. Half way
// through the sprites it is 8: those four, the sound, two hero subimages and the first subimage of
// the added sprite.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkFailures,
    ::testing::Values(
        FailureCase{"icon_negative_length", [](Project& p) { p.icon.DeclareLength(-1); }, "Ikona:", 3,
                    {{"Ikona", ""}}},
        FailureCase{"icon_longer_than_the_file",
                    [](Project& p) { p.icon.DeclareLength(std::numeric_limits<std::int32_t>::max()); },
                    "Ikona:", 3, {{"Ikona", ""}}},
        FailureCase{"sound_data_negative_length", [](Project& p) { p.sounds[0].data->DeclareLength(-2); },
                    "Soundy:", 4, {{"Soundy", ""}}},
        FailureCase{"sound_data_longer_than_the_file",
                    [](Project& p) { p.sounds[0].data->DeclareLength(1 << 30); }, "Soundy:", 4,
                    {{"Soundy", ""}}},
        FailureCase{"half_way_through_the_sprites",
                    [](Project& p) {
                      p.sprites.push_back(Sprite{true, "drugi", {Z("ok"), Z("bad")}, {}});
                      // The added sprite's first subimage is intact and is written; the second
                      // stops the walk, so neither its line nor the Backgroundy folder appears.
                      p.sprites[1].subimages[1]->DeclareLength(-5);
                    },
                    "   Subimage 0", 8, {{"Sprity/drugi_1.bmp", ""}, {"Backgroundy", ""}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Every way a walk can end early, with and without an item whose file was not written
// (a folder stands where the back bar's file goes). Only when the project file itself
// could not be read on does the log end with the cut-short line; the summary says
// ", przerwano" whenever the walk did not reach its end.
const std::vector<std::string> kCompleteLog = {
    "Obrazy z loadingu", " Back progress bar image", " Front progress bar image",
    " Loading image",    "Ikona:",                   " Jest.",
    "Soundy:",           " snd_boom (boom.wav)",     "Sprity:",
    " spr_hero",         "   Subimage 0",            "   Subimage 1",
    "Backgroundy:",      " bg_sky"};

struct EarlyEndCase {
  const char* label;
  std::function<void(Project&)> edit;  // applied to the complete project
  // Applied to its bytes; `marks` are the complete project's.
  std::function<Bytes(Bytes, const std::vector<fixture::Mark>&)> damage;
  // Causes that no edit of the project or its bytes can produce; the test sets them up around the
  // walk according to this value.
  enum Other { None, ProjectIsAFolder, OutOfMemory, StopAfterLoadingImage, IconHeadingFails } other;
  WalkEnd end;
  // Separate from end: a window that throws gives CutShort as well, yet the project file was not
  // at fault and this is false.
  bool project_cut_short;
  // Includes the line during which the walk ended. With 9 lines the last is \"Sprity:\", so that
  // heading is logged before the sprite count is read.
  std::size_t lines;  // how many lines of the complete log come before the end
  int count;          // files written without the planted folder
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) { *os << c.label; }

const auto kNoEdit = [](Project&) {};
const auto kNoDamage = [](Bytes bytes, const std::vector<fixture::Mark>&) { return bytes; };

class WalkEndsEarly : public WalkTest,
                      public ::testing::WithParamInterface<std::tuple<EarlyEndCase, bool>> {};

// Each cause runs twice, with and without a folder blocking the back bar's file. Setup does not go
// through Walk because it needs run options, a hook on the window and, for one cause, a folder in
// place of the project file.
TEST_P(WalkEndsEarly, CutShortLineOnlyForTheProjectFileAndThePrzerwanoSummary) {
  const auto& [c, back_bar_blocked] = GetParam();
  Project project = fixture::CompleteProject();
  c.edit(project);
  std::vector<fixture::Mark> marks;
  const Bytes bytes = c.damage(fixture::Serialize(project, &marks), marks);
  const std::string path = dir_ / "gra.gm6";
  if (c.other == EarlyEndCase::ProjectIsAFolder) {
    ::mkdir(path.c_str(), 0777);
  } else {
    fixture::WriteFile(path, bytes);
  }
  ::mkdir((dir_ / "out").c_str(), 0777);
  // Made before the walk, so the resource folder already exists when the walk starts and the back
  // bar's path is taken by something that a file cannot replace.
  if (back_bar_blocked) {
    std::filesystem::create_directories(Resource() + "/Obrazy z loadingu/BackLoadingBar.bmp");
  }
  window_ = std::make_unique<fixture::RecordingWindow>(path, dir_ / "out");
  // The options hold only a pointer to this flag, so it is declared outside the walk's block and
  // lives until the walk has returned.
  std::atomic<bool> stop{false};
  RunOptions options;
  options.stop = &stop;
  bool thrown = false;
  window_->after_operation = [&](const std::string& op) {
    // The operation text has two spaces: one after \"log.add\" and one that begins the item line.
    // The stop takes effect only after this item: the loading image is among the three files
    // counted, and the icon's heading is never logged.
    if (c.other == EarlyEndCase::StopAfterLoadingImage && op == "log.add  Loading image") stop = true;
    // The line is already recorded when the hook throws, so \"Ikona:\" counts among the expected
    // lines. The thrown flag keeps the failure to a single operation, which lets the walk still
    // move the bar and set the summary.
    if (c.other == EarlyEndCase::IconHeadingFails && op == "log.add Ikona:" && !thrown) {
      thrown = true;
      throw std::runtime_error("the window is gone");
    }
  };
  WalkReport report;
  {
    // The limit is in force only for the walk itself and ends with this block, before the
    // expectations are built. At 1 MiB it stops the name of 2 MiB but leaves room for the walk's
    // ordinary needs.
    std::optional<testing_support::AllocationLimit> limit;
    if (c.other == EarlyEndCase::OutOfMemory) limit.emplace(std::size_t{1} << 20);
    report = ExtractResources(*window_, options);
  }

  std::vector<std::string> expected(kCompleteLog.begin(), kCompleteLog.begin() + c.lines);
  int count = c.count, not_written = 0;
  // The blocked file matters only if the walk reached the back bar, which is the second line. A
  // project that is a folder ends after one line, so nothing changes for it.
  if (back_bar_blocked && c.lines >= 2) {
    // Index 2 is right after the heading and the back bar's line. The item moves from one total to
    // the other: 5 written becomes 4 written and 1 not written.
    expected.insert(expected.begin() + 2, "   Nie zapisano: w tym miejscu jest folder.");
    --count;
    ++not_written;
  }
  if (c.project_cut_short) expected.push_back(kCutShortLine);
  EXPECT_EQ(window_->LogLines(), expected);
  EXPECT_EQ(report.end, c.end);
  EXPECT_EQ(report.project_cut_short, c.project_cut_short);
  EXPECT_EQ(report.written, count);
  EXPECT_EQ(report.not_written, not_written);
  // The reason goes to the caller in the report; its wording is left open here because it differs
  // with the cause.
  EXPECT_FALSE(report.stop_reason.empty());
  EXPECT_EQ(window_->LastStatus(),
            "Wyciągnięto " + std::to_string(count) +
                (not_written ? " plik(ów.), nie zapisano 1, przerwano." : " plik(ów.), przerwano."));
  // The line comes plain, after the last item's lines and before the full bar.
  const auto& ops = window_->operations;
  ASSERT_GE(ops.size(), 3u);
  // When the project file is not to blame there is no cut-short line, so the operation before the
  // bar's last move is not checked.
  if (c.project_cut_short) {
    EXPECT_EQ(ops[ops.size() - 3], std::string("log.add ") + kCutShortLine);
    EXPECT_FALSE(window_->bold);
  }
  EXPECT_EQ(ops[ops.size() - 2], "pbar.pos " + std::to_string(window_->maximum));
}

// The counts are those without the blocking folder: 3 after the loading images, 4 with the icon, 5
// with the sound. Running out of memory for a name is reported as the project being cut short,
// like a damaged length, whereas a stop request and a failing window are not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WalkEndsEarly,
    ::testing::Combine(
        ::testing::Values(
            EarlyEndCase{"file_ends_inside_a_field", kNoEdit,
                         [](Bytes bytes, const std::vector<fixture::Mark>& marks) {
                           // inside the sprite count, right after the sounds
                           return bytes.substr(0, fixture::MarkOffset(marks, "sounds") + 2);
                         },
                         EarlyEndCase::None, WalkEnd::CutShort, true, 9, 5},
            EarlyEndCase{"file_ends_inside_a_block",
                         [](Project& p) { p.sounds[0].data->DeclareLength(1 << 30); }, kNoDamage,
                         EarlyEndCase::None, WalkEnd::CutShort, true, 7, 4},
            EarlyEndCase{"negative_length", [](Project& p) { p.sounds[0].data->DeclareLength(-2); },
                         kNoDamage, EarlyEndCase::None, WalkEnd::CutShort, true, 7, 4},
            EarlyEndCase{"out_of_memory_for_a_name",
                         [](Project& p) { p.sprites[0].name.assign(std::size_t{2} << 20, 'n'); },
                         kNoDamage, EarlyEndCase::OutOfMemory, WalkEnd::CutShort, true, 9, 5},
            // A folder has a size but no bytes: the first read after the heading fails.
            EarlyEndCase{"read_error_project_is_a_folder", kNoEdit, kNoDamage,
                         EarlyEndCase::ProjectIsAFolder, WalkEnd::CutShort, true, 1, 0},
            EarlyEndCase{"stop_requested", kNoEdit, kNoDamage, EarlyEndCase::StopAfterLoadingImage,
                         WalkEnd::Stopped, false, 4, 3},
            EarlyEndCase{"window_operation_failed", kNoEdit, kNoDamage,
                         EarlyEndCase::IconHeadingFails, WalkEnd::CutShort, false, 5, 3}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) +
             (std::get<1>(info.param) ? "_with_a_file_not_written" : "");
    });

TEST_F(WalkTest, NegativeSkippedStringEndsTheWalkBeforeTheSounds) {
  std::vector<fixture::Mark> marks;
  Bytes bytes = fixture::Serialize(fixture::CompleteProject(), &marks);
  // The first skipped string after the icon starts 16 bytes after it.
  bytes.replace(fixture::MarkOffset(marks, "icon") + 16, 4, fixture::ByteWriter().Int32(-1).bytes());
  EXPECT_EQ(WalkBytes(bytes), WalkEnd::CutShort);
  EXPECT_EQ(window_->LogLines(), (std::vector<std::string>{
                                     "Obrazy z loadingu", " Back progress bar image",
                                     " Front progress bar image", " Loading image", "Ikona:",
                                     " Jest.", kCutShortLine}));
  // The three loading images and the icon come before the damaged string and stay written; the
  // \"Soundy:\" heading is never reached.
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 4 plik(ów.), przerwano.");
  EXPECT_EQ(window_->position, window_->maximum);
}

// The file is gone (or cannot be opened for another reason) between the header check and
// the walk: the log says so, with no word of damage, and the reason keeps the system's.
TEST_F(WalkTest, ProjectThatCannotBeOpenedGivesAnEmptyResourceFolderAndTheSummary) {
  window_ = std::make_unique<fixture::RecordingWindow>(dir_ / "missing.gm6", dir_.path());
  const WalkReport report = ExtractResources(*window_);
  // The end is CutShort although project_cut_short is false, so a caller that wants to tell an
  // unopened file from a damaged one must look at the flag.
  EXPECT_EQ(report.end, WalkEnd::CutShort);
  EXPECT_FALSE(report.project_cut_short);
  EXPECT_NE(report.stop_reason.find("No such file or directory"), std::string::npos)
      << report.stop_reason;
  // No range is set because the file's size was never known. The bar is still filled, to the
  // maximum of 100 that the window has at that point.
  EXPECT_EQ(window_->operations,
            (std::vector<std::string>{"log.clear",
                                      "log.add Przerwano: nie można ponownie otworzyć pliku projektu.",
                                      "pbar.pos 100", "status Wyciągnięto 0 plik(ów.), przerwano."}));
  // The resource folder is made even when the project cannot be opened.
  EXPECT_TRUE(fixture::Exists(dir_ / "missing.gm6_(zasoby)"));
}

TEST_F(WalkTest, SecondRunReplacesItsFilesAndLeavesOthersAlone) {
  Walk(fixture::CompleteProject());
  // Stands for a file the walk would not produce from this project; the Sprity folder is there
  // from the first run.
  fixture::WriteFile(Resource() + "/Sprity/removed_0.bmp", "from an earlier version");
  Project changed = fixture::CompleteProject();
  changed.sprites[0].subimages[0] = Z("new hero 0");
  EXPECT_EQ(Walk(changed), WalkEnd::Completed);
  // Replaced files count like new ones, so the second run again reports eight.
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 8 plik(ów.)");
  EXPECT_EQ(fixture::ReadFile(Resource() + "/Sprity/spr_hero_0.bmp"), "new hero 0");
  EXPECT_EQ(fixture::ReadFile(Resource() + "/Sprity/removed_0.bmp"), "from an earlier version");
}

TEST_F(WalkTest, ResourceFolderThatCannotBeMadeGivesEveryItemItsReason) {
  ::mkdir((dir_ / "out").c_str(), 0777);
  // A plain file takes the resource folder's path, so neither that folder nor any subfolder in it
  // can be made.
  fixture::WriteFile(Resource(), "a file where the resource folder should be");
  // Failing to write is not a reason to stop: the project is read to its end, and each of the
  // eight items gets its own note.
  EXPECT_EQ(Walk(fixture::CompleteProject()), WalkEnd::Completed);
  const auto lines = window_->LogLines();
  // The complete log has 14 lines, and the eight notes make 22.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "   Nie zapisano: brak folderu."), 8);
  EXPECT_EQ(lines[2], "   Nie zapisano: brak folderu.");  // right after the back bar's line
  EXPECT_EQ(window_->LastStatus(), "Wyciągnięto 0 plik(ów.), nie zapisano 8.");
  // The file that stood in the way must survive the run unchanged.
  EXPECT_EQ(fixture::ReadFile(Resource()), "a file where the resource folder should be");
}

TEST_F(WalkTest, OutputFolderTextIsJoinedAsItStands) {
  fixture::WriteFile(dir_ / "gra.gm6", fixture::Serialize(fixture::CompleteProject()));
  ::mkdir((dir_ / "out").c_str(), 0777);
  // The output folder ends in a slash here, unlike in the other tests; the files must still land
  // in the same resource folder, where FilesOnDisk looks for them.
  fixture::RecordingWindow window(dir_ / "gra.gm6", dir_ / "out/");
  EXPECT_EQ(ExtractResources(window).end, WalkEnd::Completed);
  EXPECT_EQ(FilesOnDisk().size(), 8u);
}

}  // namespace
}  // namespace korvane
