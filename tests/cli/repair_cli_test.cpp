// korvane-cli --repair as a user meets it: the exit status, the log on standard output (as
// lines, as JSON events, or nothing with --quiet), the message on standard error and the
// files left; and --batch --repair, whose repaired file in each resource folder is the file
// a single repair writes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli_run.h"
#include "common/texts.h"
#include "damaged_project.h"
#include "gm6_fixture.h"

namespace korvane {
namespace {

using fixture::Damage;

struct CliCase {
  const char* name;
  const char* project;  // "cut", "whole", "settings" (cut inside them), "text" (no project)
  std::vector<std::string> arguments;  // after the program; PROJECT is "p.gm6"
  bool existing;        // "n.gm6" exists before
  int status;
  const char* first_out;  // standard output's first line ("" for none at all)
  const char* last_out;
  const char* err;        // what standard error holds
  bool written;           // n.gm6 and its report are the repair's
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

fixture::Bytes ProjectOf(const std::string& kind) {
  if (kind == "text") return "not a project at all";
  if (kind == "whole") return fixture::MakeDamaged(600, Damage::None).bytes;
  if (kind == "settings") return fixture::MakeDamaged(600, Damage::CutInside, "icon").bytes;
  return fixture::MakeDamaged(600, Damage::CutInside, "objects").bytes;
}

class RepairCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(RepairCli, StatusLogMessageAndFiles) {
  const CliCase& c = GetParam();
  const fixture::TempDir dir;
  const fixture::Bytes project = ProjectOf(c.project);
  fixture::WriteFile(dir / "p.gm6", project);
  if (c.existing) fixture::WriteFile(dir / "n.gm6", "earlier");

  const fixture::ProgramResult run = fixture::RunProgram(KORVANE_CLI_PATH, c.arguments, {dir.path()});

  EXPECT_EQ(run.status, c.status) << run.err;
  if (!*c.first_out) {
    EXPECT_EQ(run.out, "");
  } else {
    const std::vector<std::string> lines = fixture::Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first_out);
    EXPECT_EQ(lines.back(), c.last_out);
  }
  EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  EXPECT_EQ(fixture::ReadFile(dir / "p.gm6"), project);
  if (c.written) {
    EXPECT_NE(fixture::ReadFile(dir / "n.gm6"), "earlier");
    const auto report = nlohmann::json::parse(fixture::ReadFile(dir / "n.gm6.naprawa.json"));
    EXPECT_EQ(report["repaired_file"], "n.gm6");
  } else {
    EXPECT_FALSE(fixture::Exists(dir / "n.gm6.naprawa.json"));
    EXPECT_EQ(fixture::Exists(dir / "n.gm6"), c.existing);
    if (c.existing) EXPECT_EQ(fixture::ReadFile(dir / "n.gm6"), "earlier");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairCli,
    ::testing::Values(
        CliCase{"Damaged", "cut", {"--repair", "p.gm6", "n.gm6"}, false, 1, texts::kHeadingRepair,
                texts::kRepairDone, "Zapisano w: n.gm6\n", true},
        CliCase{"Whole", "whole", {"--repair", "p.gm6", "n.gm6"}, false, 0, texts::kHeadingRepair,
                texts::kRepairUntouched, "Zapisano w: n.gm6\n", true},
        CliCase{"Quiet", "cut", {"-q", "--repair", "p.gm6", "n.gm6"}, false, 1, "", "",
                "Zapisano w: n.gm6\n", true},
        CliCase{"Events", "cut", {"--events", "--repair", "p.gm6", "n.gm6"}, false, 1,
                R"({"op":"log.add","text":"Naprawa projektu:"})",
                R"({"op":"log.add","text":"Zapisano naprawiony projekt."})", "", true},
        CliCase{"ExistingWithoutForce", "cut", {"--repair", "p.gm6", "n.gm6"}, true, 6,
                texts::kHeadingRepair, "Nie naprawiono: plik już istnieje (--force go zastąpi).",
                "korvane-cli: n.gm6: plik już istnieje (--force go zastąpi)\n", false},
        CliCase{"ExistingWithForce", "cut", {"--repair", "--force", "p.gm6", "n.gm6"}, true, 1,
                texts::kHeadingRepair, texts::kRepairDone, "Zapisano w: n.gm6\n", true},
        CliCase{"NoFolder", "cut", {"--repair", "p.gm6", "brak/n.gm6"}, false, 3, "", "",
                "korvane-cli: brak: Folder brak nie istnieje. (No such file or directory)\n", false},
        CliCase{"NotAProject", "text", {"--repair", "p.gm6", "n.gm6"}, false, 4, "", "",
                "korvane-cli: p.gm6: Nieprawidłowy plik GM6.", false},
        CliCase{"CutInsideTheSettings", "settings", {"--repair", "p.gm6", "n.gm6"}, false, 4,
                texts::kHeadingRepair,
                "Nie naprawiono: plik kończy się przed końcem ustawień gry.",
                "korvane-cli: p.gm6: plik kończy się przed końcem ustawień gry\n", false},
        CliCase{"IntoItself", "cut", {"--repair", "--force", "p.gm6", "./p.gm6"}, false, 6,
                texts::kHeadingRepair, "Nie naprawiono: to jest plik naprawianego projektu.",
                "to jest plik naprawianego projektu", false}),
    [](const auto& info) { return std::string(info.param.name); });

// In a batch each project is repaired into its resource folder beside the files extracted
// from it: the same file and report a single repair writes, and the status of the batch is
// the most severe of the extractions' and the repairs'.
TEST(RepairBatch, EachProjectRepairedIntoItsResourceFolderAsAloneAndStatusesCombined) {
  const fixture::TempDir dir;
  fixture::WriteFile(dir / "a.gm6", ProjectOf("cut"));
  fixture::WriteFile(dir / "b.gm6", ProjectOf("whole"));
  fixture::MakeFolders(dir / "out");
  const fixture::ProgramResult batch = fixture::RunProgram(
      KORVANE_CLI_PATH, {"--batch", "out", "--repair", "-j", "2", "a.gm6", "b.gm6"}, {dir.path()});
  EXPECT_EQ(batch.status, 1) << batch.err;
  EXPECT_NE(batch.out.find("a.gm6: "), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("; repair: repaired"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("; repair: written back whole"), std::string::npos) << batch.out;

  for (const char* name : {"a.gm6", "b.gm6"}) {
    const fixture::ProgramResult alone = fixture::RunProgram(
        KORVANE_CLI_PATH, {"--repair", name, std::string("alone-") + name}, {dir.path()});
    ASSERT_LE(alone.status, 1) << alone.err;
    const std::string folder = dir / ("out/" + std::string(name) + "_(zasoby)/");
    EXPECT_EQ(fixture::ReadFile(folder + name), fixture::ReadFile(dir / ("alone-" + std::string(name))));
    auto in_batch = nlohmann::json::parse(fixture::ReadFile(folder + name + ".naprawa.json"));
    auto single = nlohmann::json::parse(fixture::ReadFile(dir / ("alone-" + std::string(name) + ".naprawa.json")));
    in_batch.erase("repaired_file");
    single.erase("repaired_file");
    EXPECT_EQ(in_batch, single);
  }
  // Run again without --force: the repaired files stand there, so each repair is refused.
  const fixture::ProgramResult again = fixture::RunProgram(
      KORVANE_CLI_PATH, {"--batch", "out", "--repair", "a.gm6", "b.gm6"}, {dir.path()});
  EXPECT_EQ(again.status, 6) << again.err;
  EXPECT_NE(again.out.find("repair: not written: plik już istnieje"), std::string::npos) << again.out;
}

}  // namespace
}  // namespace korvane
