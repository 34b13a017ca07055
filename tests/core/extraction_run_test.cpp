#include "run/extraction_run.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "gm6_fixture.h"
#include "recording_window.h"

namespace korvane {
namespace {

using fixture::Bytes;

const std::vector<std::string> kFinalStep = {"enable BOpen", "enable BSelect", "enable BExtract",
                                             "enable Logwin"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir((dir_ / "out").c_str(), 0777); }
  std::string Project(const Bytes& bytes) {
    fixture::WriteFile(dir_ / "gra.gm6", bytes);
    return dir_ / "gra.gm6";
  }
  fixture::TempDir dir_;
};

struct StopCase {
  const char* label;
  Bytes project;
  bool output_exists;
  std::vector<std::string> operations;  // before the final step
  RunOutcome outcome;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class ExecuteStops : public ExecuteTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ExecuteStops, BeforeTheWalkAndGivesTheWindowBack) {
  const StopCase& c = GetParam();
  const std::string output = c.output_exists ? dir_ / "out" : dir_ / "gone";
  fixture::RecordingWindow window(Project(c.project), output);
  EXPECT_EQ(Execute(window).outcome, c.outcome);
  std::vector<std::string> expected;
  for (const auto& op : c.operations) {
    expected.push_back(op == "box" ? "box output-folder Korvane - Błąd|Folder " + output + " nie istnieje." : op);
  }
  EXPECT_EQ(window.operations, Concat(expected, kFinalStep));
  EXPECT_FALSE(fixture::Exists(dir_ / "out/gra.gm6_(zasoby)")) << "the walk did not start";
}

const Bytes kValid = fixture::Serialize(fixture::CompleteProject());
const Bytes kWrongVersion = fixture::ByteWriter().Int32(1234321).Int32(601).bytes();

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteStops,
    ::testing::Values(
        StopCase{"output_folder_missing", kValid, false, {"box"}, RunOutcome::OutputFolderMissing},
        StopCase{"output_missing_and_project_invalid_shows_only_the_box", "1234567", false, {"box"},
                 RunOutcome::OutputFolderMissing},
        StopCase{"seven_bytes", "1234567", true, {"disable Logwin", "status Nie można odczytać pliku."},
                 RunOutcome::HeaderRejected},
        StopCase{"wrong_version", kWrongVersion, true,
                 {"disable Logwin", "status Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 )"},
                 RunOutcome::HeaderRejected}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ExecuteTest, OutputPathNamingAFileGetsTheBox) {
  fixture::WriteFile(dir_ / "file", "x");
  fixture::RecordingWindow window(Project(kValid), dir_ / "file");
  EXPECT_EQ(Execute(window).outcome, RunOutcome::OutputFolderMissing);
  EXPECT_EQ(window.operations.front(), "box output-folder Korvane - Błąd|Folder " + dir_ / "file" + " nie istnieje.");
}

TEST_F(ExecuteTest, ValidProjectRunsTheWalkThenTheFinalStep) {
  fixture::RecordingWindow window(Project(kValid), dir_ / "out");
  EXPECT_EQ(Execute(window).outcome, RunOutcome::WalkCompleted);
  const auto& ops = window.operations;
  ASSERT_GT(ops.size(), 6u);
  EXPECT_EQ(ops[0], "disable Logwin");
  EXPECT_EQ(ops[1], "log.clear");
  EXPECT_EQ(std::vector<std::string>(ops.end() - 5, ops.end()),
            Concat({"status Wyciągnięto 8 plik(ów.)"}, kFinalStep));
}

TEST_F(ExecuteTest, WalkCutShortIsReportedOnlyThroughItsOutcome) {
  fixture::RecordingWindow window(Project(kValid.substr(0, 300)), dir_ / "out");
  EXPECT_EQ(Execute(window).outcome, RunOutcome::WalkCutShort);
  for (const auto& op : window.operations) EXPECT_EQ(op.find("box"), std::string::npos) << op;
}

// An error that leaves the walk (here: its final read of the bar's maximum fails) is shown
// in the unexpected-error box, and the final step follows it.
TEST_F(ExecuteTest, ErrorEscapingTheWalkShowsTheUnexpectedErrorBox) {
  struct FailingWindow : fixture::RecordingWindow {
    using RecordingWindow::RecordingWindow;
    std::int32_t ProgressMaximum() override { throw std::runtime_error("Pasek postępu zniknął"); }
  } window(Project(kValid), dir_ / "out");
  EXPECT_EQ(Execute(window).outcome, RunOutcome::UnexpectedError);
  const auto& ops = window.operations;
  EXPECT_EQ(std::vector<std::string>(ops.end() - 5, ops.end()),
            Concat({"box unexpected-error Korvane|Wystąpił niespodziewany błąd ( Pasek postępu zniknął )"},
                   kFinalStep));
}

// A window that fails while the output-folder box is shown: the window is still given back
// before the error goes on to the caller.
TEST_F(ExecuteTest, FinalStepRunsEvenWhenAWindowOperationFailsOutsideTheHandler) {
  fixture::RecordingWindow window(Project(kValid), dir_ / "gone");
  window.after_operation = [](const std::string& op) {
    if (op.rfind("box", 0) == 0) throw std::runtime_error("closed");
  };
  EXPECT_THROW(Execute(window), std::runtime_error);
  window.after_operation = nullptr;
  EXPECT_EQ(std::vector<std::string>(window.operations.end() - 4, window.operations.end()), kFinalStep);
}

TEST_F(ExecuteTest, TwoRunsInARowBothTestFolderAndHeader) {
  fixture::RecordingWindow window(Project(kValid), dir_ / "out");
  Execute(window);
  const auto first = window.operations;
  window.operations.clear();
  EXPECT_EQ(Execute(window).outcome, RunOutcome::WalkCompleted);
  EXPECT_EQ(window.operations, first);
}

}  // namespace
}  // namespace korvane
