// korvane-cli --batch end to end (the real binary, several runs on worker threads), the
// parse of the command line, and the order of severity of the exit statuses.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "batch.h"
#include "cli_run.h"
#include "command_line.h"
#include "gm6_fixture.h"

namespace {

namespace fixture = korvane::fixture;
using fixture::Bytes;
using fixture::TempDir;
using korvane::cli::CommandLine;

// ---------------------------------------------------------------------------------------
// The command line. Every spelling, error text and precedence of the parser that came
// before CLI11 is kept: these are the cases where a general parser would differ.

struct ParseCase {
  const char* label;
  std::vector<std::string> arguments;
  CommandLine::Action action;
  std::string error;  // for UsageError
  std::vector<std::string> operands;  // Run: project, output folder; Batch: folder, projects
  int jobs = 0;
  bool events = false, quiet = false;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheActionAndTheErrorOfTheArguments) {
  const ParseCase& c = GetParam();
  const CommandLine line = korvane::cli::ParseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.error, c.error);
  std::vector<std::string> operands;
  if (line.action == CommandLine::Action::Run) {
    operands = {line.project, line.repair ? line.new_file : line.output_folder};
  }
  if (line.action == CommandLine::Action::Batch) {
    operands = {line.output_folder};
    operands.insert(operands.end(), line.projects.begin(), line.projects.end());
  }
  EXPECT_EQ(operands, c.operands);
  EXPECT_EQ(line.jobs, c.jobs);
  if (line.action == CommandLine::Action::Run || line.action == CommandLine::Action::Batch) {
    EXPECT_EQ(line.events, c.events);
    EXPECT_EQ(line.quiet, c.quiet);
  }
}

using Action = CommandLine::Action;
const char kClash[] =
    "projects would share a resource folder:\n"
    "  'o/g.gm6_(zasoby)': 'a/g.gm6' (1), 'g.gm6' (3)\n"
    "  'o/h.gm6_(zasoby)': 'h.gm6' (2), 'b/h.gm6' (4)";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    ::testing::Values(
        ParseCase{"nothing", {}, Action::UsageError, "missing operand", {}},
        ParseCase{"one_operand", {"a"}, Action::UsageError, "missing operand", {}},
        ParseCase{"extra_operand", {"a", "b", "c", "d"}, Action::UsageError, "extra operand 'c'", {}},
        ParseCase{"unknown_long", {"a", "--bogus", "b"}, Action::UsageError, "unrecognized option '--bogus'", {}},
        ParseCase{"unknown_short", {"-x", "a", "b"}, Action::UsageError, "unrecognized option '-x'", {}},
        ParseCase{"short_flags_run_together", {"-eq", "a", "b"}, Action::UsageError, "unrecognized option '-eq'", {}},
        ParseCase{"flag_with_a_value", {"--events=yes", "a", "b"}, Action::UsageError, "unrecognized option '--events=yes'", {}},
        ParseCase{"prefix_of_an_option", {"--ev", "a", "b"}, Action::UsageError, "unrecognized option '--ev'", {}},
        ParseCase{"three_dashes", {"---events", "a", "b"}, Action::UsageError, "unrecognized option '---events'", {}},
        ParseCase{"unknown_before_help", {"--bogus", "--help"}, Action::UsageError, "unrecognized option '--bogus'", {}},
        ParseCase{"help_before_unknown", {"a", "--help", "--bogus"}, Action::Help, "", {}},
        ParseCase{"version_after_operands", {"a", "b", "-V"}, Action::Version, "", {}},
        ParseCase{"help_after_double_dash_is_an_operand", {"--", "-h", "b"}, Action::Run, "", {"-h", "b"}},
        ParseCase{"options_after_and_between_operands", {"a", "-q", "b", "-e"}, Action::Run, "", {"a", "b"}, 0, true, true},
        ParseCase{"double_dash", {"-q", "--", "-a", "--events"}, Action::Run, "", {"-a", "--events"}, 0, false, true},
        ParseCase{"a_lone_dash_is_an_operand", {"-", "b"}, Action::Run, "", {"-", "b"}},
        ParseCase{"repeated_flags", {"-e", "--events", "a", "b", "-e"}, Action::Run, "", {"a", "b"}, 0, true},
        ParseCase{"batch", {"--batch", "o", "p1", "-j", "3", "p2"}, Action::Batch, "", {"o", "p1", "p2"}, 3},
        ParseCase{"batch_attached_values", {"-j2", "--batch=o", "p"}, Action::Batch, "", {"o", "p"}, 2},
        ParseCase{"batch_long_jobs", {"--batch", "o", "--jobs=4", "--events", "p"}, Action::Batch, "", {"o", "p"}, 4, true},
        ParseCase{"batch_double_dash", {"--batch", "o", "--", "-p", "--quiet"}, Action::Batch, "", {"o", "-p", "--quiet"}},
        ParseCase{"batch_given_twice_takes_the_last", {"--batch", "o", "p", "--batch", "q"}, Action::Batch, "", {"q", "p"}},
        ParseCase{"batch_without_projects", {"--batch", "o", "-q"}, Action::UsageError, "missing operand", {}},
        ParseCase{"batch_without_folder", {"p", "--batch"}, Action::UsageError, "option '--batch' requires an argument", {}},
        ParseCase{"batch_with_an_empty_attached_folder", {"--batch=", "p", "q"}, Action::UsageError,
                  "option '--batch' requires a folder, not an empty argument", {}},
        ParseCase{"batch_with_an_empty_folder", {"--batch", "", "p"}, Action::UsageError,
                  "option '--batch' requires a folder, not an empty argument", {}},
        ParseCase{"list_without_output_folder", {"--list", "p"}, Action::Run, "", {"p", "."}},
        ParseCase{"list_with_output_folder", {"p", "-l", "o"}, Action::Run, "", {"p", "o"}},
        ParseCase{"list_extra_operand", {"--list", "p", "o", "x"}, Action::UsageError, "extra operand 'x'", {}},
        ParseCase{"list_without_project", {"--list"}, Action::UsageError, "missing operand", {}},
        ParseCase{"list_with_png", {"--list", "--png", "p"}, Action::UsageError,
                  "option '--list' writes nothing; it cannot be combined with '--png'", {}},
        ParseCase{"list_with_manifest", {"-m", "--list", "--batch", "o", "p"}, Action::UsageError,
                  "option '--list' writes nothing; it cannot be combined with '--manifest'", {}},
        ParseCase{"list_in_a_batch", {"--list", "--batch", "o", "p", "q"}, Action::Batch, "", {"o", "p", "q"}},
        ParseCase{"tidy_names", {"-t", "a", "b", "--tidy-names"}, Action::Run, "", {"a", "b"}},
        ParseCase{"jobs_without_value", {"--batch", "o", "p", "-j"}, Action::UsageError, "option requires an argument -- 'j'", {}},
        ParseCase{"jobs_without_batch", {"-j", "2", "a", "b"}, Action::UsageError, "option '--jobs' applies only with '--batch'", {}, 2},
        ParseCase{"jobs_zero", {"--batch", "o", "-j", "0", "p"}, Action::UsageError, "invalid argument '0' for '--jobs'", {}},
        ParseCase{"jobs_negative", {"--batch", "o", "--jobs", "-2", "p"}, Action::UsageError, "invalid argument '-2' for '--jobs'", {}},
        ParseCase{"jobs_not_a_number", {"--batch", "o", "--jobs=two", "p"}, Action::UsageError, "invalid argument 'two' for '--jobs'", {}},
        // Spellings a general parser would take apart differently.
        ParseCase{"two_short_flags_run_together", {"-tm", "a", "b"}, Action::UsageError, "unrecognized option '-tm'", {}},
        ParseCase{"a_flag_and_jobs_run_together", {"--batch", "o", "-ej", "2", "p"}, Action::UsageError, "unrecognized option '-ej'", {}},
        ParseCase{"help_and_version_run_together", {"-hV"}, Action::UsageError, "unrecognized option '-hV'", {}},
        ParseCase{"help_with_a_value", {"a", "b", "--help=x"}, Action::UsageError, "unrecognized option '--help=x'", {}},
        ParseCase{"prefix_of_batch", {"--ba", "o", "p"}, Action::UsageError, "unrecognized option '--ba'", {}},
        ParseCase{"version_before_help", {"-V", "--help"}, Action::Version, "", {}},
        ParseCase{"short_jobs_with_an_equals_sign", {"--batch", "o", "-j=3", "p"}, Action::UsageError, "invalid argument '=3' for '--jobs'", {}},
        ParseCase{"jobs_given_twice_takes_the_last", {"--batch", "o", "--jobs", "2", "-j3", "p"}, Action::Batch, "", {"o", "p"}, 3},
        ParseCase{"jobs_given_twice_the_last_wrong", {"--batch", "o", "-j", "2", "-j", "0", "p"}, Action::UsageError, "invalid argument '0' for '--jobs'", {}},
        ParseCase{"long_jobs_without_value", {"--jobs"}, Action::UsageError, "option '--jobs' requires an argument", {}},
        ParseCase{"batch_folder_is_a_double_dash", {"--batch", "--", "p"}, Action::Batch, "", {"--", "p"}},
        ParseCase{"batch_folder_beginning_with_a_dash", {"--batch=-x", "p"}, Action::Batch, "", {"-x", "p"}},
        ParseCase{"batch_attached_then_separate_takes_the_last", {"--batch=o", "--batch", "o2", "p"}, Action::Batch, "", {"o2", "p"}},
        ParseCase{"batch_given_then_emptied", {"--batch", "o", "--batch=", "p"}, Action::UsageError,
                  "option '--batch' requires a folder, not an empty argument", {}},
        ParseCase{"a_second_double_dash_is_an_operand", {"a", "--", "--", "b"}, Action::UsageError, "extra operand 'b'", {}},
        ParseCase{"unknown_option_after_double_dash", {"--", "--bogus", "b"}, Action::Run, "", {"--bogus", "b"}},
        ParseCase{"help_after_double_dash_counts_as_an_operand", {"--", "-h"}, Action::UsageError, "missing operand", {}},
        ParseCase{"repeated_flags_of_every_kind", {"-q", "-q", "--list", "-l", "p"}, Action::Run, "", {"p", "."}, 0, false, true},
        ParseCase{"list_with_everything", {"--list", "--everything", "p"}, Action::UsageError,
                  "option '--list' writes nothing; it cannot be combined with '--everything'", {}},
        ParseCase{"repair", {"--repair", "p", "n.gm6"}, Action::Run, "", {"p", "n.gm6"}},
        ParseCase{"repair_forced_quietly", {"p", "--force", "-q", "--repair", "-a", "d/n.gm6"}, Action::Run, "",
                  {"p", "d/n.gm6"}, 0, false, true},
        ParseCase{"force_without_repair", {"--force", "p", "o"}, Action::UsageError,
                  "option '--force' applies only with '--repair'", {}},
        ParseCase{"repair_with_list", {"--repair", "--list", "p"}, Action::UsageError,
                  "option '--list' writes nothing; it cannot be combined with '--repair'", {}},
        ParseCase{"repair_with_png", {"--repair", "--png", "p", "n"}, Action::UsageError,
                  "option '--repair' writes only NEW_FILE; without '--batch' it cannot be combined with '--png'", {}},
        ParseCase{"repair_with_everything", {"--everything", "--repair", "p", "n"}, Action::UsageError,
                  "option '--repair' writes only NEW_FILE; without '--batch' it cannot be combined with '--everything'", {}},
        ParseCase{"repair_without_new_file", {"--repair", "p"}, Action::UsageError, "missing operand", {}},
        ParseCase{"repair_into_a_folder", {"--repair", "p", "d/"}, Action::UsageError, "NEW_FILE must name a file: 'd/'", {}},
        ParseCase{"repair_into_nothing", {"--repair", "p", ""}, Action::UsageError, "NEW_FILE must name a file: ''", {}},
        ParseCase{"repair_in_a_batch", {"--batch", "o", "--repair", "--everything", "--force", "p", "q"}, Action::Batch, "",
                  {"o", "p", "q"}},
        ParseCase{"projects_of_one_name", {"--batch", "o", "a/g.gm6", "h.gm6", "g.gm6", "b/h.gm6", "c.gm6"}, Action::UsageError, kClash, {}},
        ParseCase{"the_same_project_twice", {"--batch", "o", "g.gm6", "./g.gm6"}, Action::UsageError,
                  "projects would share a resource folder:\n  'o/g.gm6_(zasoby)': 'g.gm6' (1), './g.gm6' (2)", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------
// The exit status of a batch: the most severe of its runs'.

struct SeverityCase {
  std::vector<int> statuses;
  int batch;
};

class BatchSeverity : public ::testing::TestWithParam<SeverityCase> {};

TEST_P(BatchSeverity, IsTheMostSevereRunsStatusInAnyOrder) {
  std::vector<int> statuses = GetParam().statuses;
  EXPECT_EQ(korvane::cli::MostSevereStatus(statuses), GetParam().batch);
  std::reverse(statuses.begin(), statuses.end());
  EXPECT_EQ(korvane::cli::MostSevereStatus(statuses), GetParam().batch);
}

// 0 < 6 < 1 < 4 < 3 < 5 < 7 < a signal's status.
INSTANTIATE_TEST_SUITE_P(Table, BatchSeverity,
                         ::testing::Values(SeverityCase{{}, 0}, SeverityCase{{0, 0}, 0},
                                           SeverityCase{{0, 6, 0}, 6}, SeverityCase{{6, 1}, 1},
                                           SeverityCase{{1, 4, 6}, 4}, SeverityCase{{4, 3}, 3},
                                           SeverityCase{{3, 5, 0}, 5}, SeverityCase{{5, 7}, 7},
                                           SeverityCase{{7, 130, 0}, 130},
                                           SeverityCase{{0, 6, 1, 4, 3, 5, 7, 143}, 143}));

// ---------------------------------------------------------------------------------------
// The real binary.

using Result = fixture::ProgramResult;
using fixture::Lines;

// The last line of a single run's standard error that is a message of its own: the line
// "Zapisano w: ..." that ends a run which wrote anything is passed over.
std::string LastMessage(const std::string& err) {
  const std::vector<std::string> lines = Lines(err);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->rfind("Zapisano w: ", 0) != 0) return *it;
  }
  return "";
}

// Runs korvane-cli with `arguments` in `cwd`, its output streams captured; `in_child`, when
// given, runs in the child before the program starts (and may end it with status 99 to
// have the test skipped).
Result RunCli(const std::vector<std::string>& arguments, const std::string& cwd,
              const std::function<void()>& in_child = {}) {
  return fixture::RunProgram(KORVANE_CLI_PATH, arguments, {cwd, in_child});
}

// The events of a batch by project: each line's "project" member taken off its end.
std::map<int, std::vector<std::string>> EventsByProject(const std::string& out) {
  static const std::regex member(R"((.*),"project":([0-9]+)\}$)");
  std::map<int, std::vector<std::string>> by_project;
  for (const std::string& line : Lines(out)) {
    std::smatch m;
    if (!std::regex_match(line, m, member)) {
      ADD_FAILURE() << "no project member at the end of " << line;
      continue;
    }
    by_project[std::stoi(m[2].str())].push_back(m[1].str() + "}");
  }
  return by_project;
}

// Every line is a JSON object whose "project" is a whole number from 1 to `projects`,
// checked by a JSON parser other than the one that wrote them.
void ExpectJsonLinesWithProject(const std::string& out, int projects) {
  TempDir dir;
  fixture::WriteFile(dir / "events", out);
  const std::string command =
      "python3 -c 'import json,sys\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
      "    o = json.loads(line)\n"
      "    assert isinstance(o, dict) and type(o[\"project\"]) is int, line\n"
      "    assert 1 <= o[\"project\"] <= int(sys.argv[2]), line\n' " +
      dir / "events" + " " + std::to_string(projects);
  EXPECT_EQ(std::system(command.c_str()), 0) << "not every line is such an object";
}

const Bytes kComplete = fixture::Serialize(fixture::CompleteProject());

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::MakeFolders(dir_ / "single");
    fixture::MakeFolders(dir_ / "batch");
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    fixture::WriteFile(dir_ / name, bytes);
    return name;  // relative to the folder the program runs in
  }
  TempDir dir_;
};

// A project in every version the walk reads, each run alone and all in one batch: the
// same trees byte for byte, and each run's events in the batch are the single run's, in
// their order, with the project's number added.
class BatchEqualsSingleRuns : public BatchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BatchEqualsSingleRuns, SameTreesAndSameEventsPerProject) {
  std::vector<std::string> projects;
  for (const std::int32_t version : fixture::kAllVersions) {
    projects.push_back(Write("v" + std::to_string(version) + ".proj",
                             fixture::Serialize(fixture::CompleteProject(version))));
  }
  projects.push_back(Write("cut.gm6", kComplete.substr(0, 400)));
  std::vector<std::vector<std::string>> single_events;
  for (const std::string& project : projects) {
    const Result r = RunCli({"--all-versions", "--events", project, "single"}, dir_.path());
    single_events.push_back(Lines(r.out));
  }
  std::vector<std::string> arguments = {"--all-versions", "--events", "--jobs", GetParam(),
                                        "--batch", "batch"};
  arguments.insert(arguments.end(), projects.begin(), projects.end());
  const Result batch = RunCli(arguments, dir_.path());
  EXPECT_EQ(batch.status, 1) << "the project cut short is the most severe";
  EXPECT_EQ(fixture::ListTree(dir_ / "batch"), fixture::ListTree(dir_ / "single"));
  ExpectJsonLinesWithProject(batch.out, static_cast<int>(projects.size()));

  auto by_project = EventsByProject(batch.out);
  ASSERT_EQ(by_project.size(), projects.size());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    std::vector<std::string>& events = by_project[static_cast<int>(i) + 1];
    ASSERT_FALSE(events.empty());
    // The batch's own result comes last, after every run's events.
    const std::string result = events.back();
    events.pop_back();
    EXPECT_EQ(result.rfind(R"({"op":"batch.result","path":")" + projects[i] + "\"", 0), 0u) << result;
    const bool cut = projects[i] == "cut.gm6";
    EXPECT_NE(result.find(cut ? R"("status":1,)" : R"("status":0,"written":8,"not_written":0,"ended":"completed")"),
              std::string::npos) << result;
    EXPECT_EQ(events, single_events[i]) << projects[i];
  }
  // No more runs at once than --jobs: a run counts from its first event to its last.
  const auto lines = Lines(batch.out);
  std::map<int, std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t i = 0; i + projects.size() < lines.size(); ++i) {
    const int number = std::stoi(lines[i].substr(lines[i].rfind(':') + 1));
    if (!spans.count(number)) spans[number].first = i;
    spans[number].second = i;
  }
  std::size_t most_at_once = 0;
  for (std::size_t i = 0; i + projects.size() < lines.size(); ++i) {
    std::size_t at_once = 0;
    for (const auto& [number, span] : spans) at_once += span.first <= i && i <= span.second;
    most_at_once = std::max(most_at_once, at_once);
  }
  EXPECT_LE(most_at_once, static_cast<std::size_t>(std::stoi(GetParam())));
  EXPECT_GE(most_at_once, 1u);
  for (std::size_t i = lines.size() - projects.size(); i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(R"({"op":"batch.result")", 0), 0u) << "results end the output";
  }
  // The stop's message is the single run's, after the project's path.
  const Result cut = RunCli({"--quiet", "cut.gm6", "single"}, dir_.path());
  const std::string reason = LastMessage(cut.err);
  ASSERT_EQ(reason.rfind("korvane-cli: cut.gm6: stopped at byte ", 0), 0u) << cut.err;
  EXPECT_EQ(batch.err, reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Jobs, BatchEqualsSingleRuns, ::testing::Values("1", "2", "5"),
                         [](const auto& info) { return std::string("jobs_") + info.param; });

// Without --events and without a terminal: one plain line per project as it finishes, on
// standard output, and the table on standard error; the same files.
TEST_F(BatchTest, PlainLinesAndATable) {
  const std::string a = Write("a.gm6", kComplete), b = Write("b.gm6", kComplete);
  const Result r = RunCli({"--batch", "batch", a, b}, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = Lines(r.out);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"1/2 a.gm6: 8 written, 0 not written, completed",
                                             "2/2 b.gm6: 8 written, 0 not written, completed"}));
  const std::string table =
      "   #  status  written  not written  project\n"
      "   1       0        8            0  a.gm6: completed\n"
      "   2       0        8            0  b.gm6: completed\n";
  EXPECT_EQ(r.err, table + "Zapisano w: batch\n");
  const Result quiet = RunCli({"-q", "--batch", "single", a, b}, dir_.path());
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, table + "Zapisano w: single\n");
  EXPECT_EQ(fixture::ListTree(dir_ / "batch"), fixture::ListTree(dir_ / "single"));
}

// A missing project, one cut short, one with a damaged subimage and a good one: each ends
// as it would alone, and the batch with the most severe status, the missing project's 4.
TEST_F(BatchTest, EachRunEndsAsAloneAndTheBatchWithTheMostSevere) {
  fixture::Project damaged = fixture::CompleteProject();
  damaged.sprites[0].subimages[1] = fixture::Block::Zlib("hero").WrongAdler();
  const std::vector<std::string> projects = {Write("good.gm6", kComplete), "missing.gm6",
                                             Write("cut.gm6", kComplete.substr(0, 400)),
                                             Write("damaged.gm6", fixture::Serialize(damaged))};
  std::vector<std::string> arguments = {"--batch", "batch", "-j", "2"};
  arguments.insert(arguments.end(), projects.begin(), projects.end());
  const Result cut = RunCli({"--quiet", "cut.gm6", "single"}, dir_.path());
  const std::string reason =
      LastMessage(cut.err).substr(std::string("korvane-cli: cut.gm6: ").size());
  std::smatch written;  // what the run cut short wrote alone, from its summary
  ASSERT_TRUE(std::regex_search(cut.err, written, std::regex("^Wyciągnięto ([0-9]+) plik")));
  const Result r = RunCli(arguments, dir_.path());
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "   #  status  written  not written  project\n"
            "   1       0        8            0  good.gm6: completed\n"
            "   2       4        0            0  missing.gm6: Nie można odczytać pliku.\n"
            "   3       1        " + written[1].str() + "            0  cut.gm6: cut short: " + reason + "\n"
            "   4       6        7            1  damaged.gm6: completed, some files not written\n"
            "Zapisano w: batch\n");
  for (const std::string& project : projects) {
    const Result alone = RunCli({"--quiet", project, "single"}, dir_.path());
    EXPECT_NE(r.err.find("  " + std::to_string(alone.status) + "  "), std::string::npos) << project;
  }
  EXPECT_EQ(fixture::ListTree(dir_ / "batch"), fixture::ListTree(dir_ / "single"));

  // The same with events: each result object carries the run's status.
  arguments.insert(arguments.begin(), "--events");
  const Result events = RunCli(arguments, dir_.path());
  EXPECT_EQ(events.status, 4);
  auto by_project = EventsByProject(events.out);
  const std::vector<std::string> statuses = {"0", "4", "1", "6"};
  for (std::size_t i = 0; i < projects.size(); ++i) {
    EXPECT_EQ(by_project[static_cast<int>(i) + 1].back().rfind(
                  R"({"op":"batch.result","path":")" + projects[i] + R"(","status":)" + statuses[i] + ",", 0),
              0u)
        << by_project[static_cast<int>(i) + 1].back();
  }
  EXPECT_EQ(by_project[2], (std::vector<std::string>{
      R"({"op":"disable","control":"Logwin"})", R"j({"op":"status","text":"Nie można odczytać pliku."})j",
      R"({"op":"enable","control":"BOpen"})", R"({"op":"enable","control":"BSelect"})",
      R"({"op":"enable","control":"BExtract"})", R"({"op":"enable","control":"Logwin"})",
      R"j({"op":"batch.result","path":"missing.gm6","status":4,"written":0,"not_written":0,"ended":"not read (its \"status\" event)"})j"}));

  // No output folder: every run says so, as alone.
  const Result no_folder = RunCli({"--batch", "gone", projects[0], projects[2]}, dir_.path());
  EXPECT_EQ(no_folder.status, 3);
  // Each project's line comes as it finishes, in whichever order the runs end.
  std::vector<std::string> finished = Lines(no_folder.out);
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<std::string>{
      "1/2 good.gm6: 0 written, 0 not written, Korvane - Błąd: Folder gone nie istnieje.",
      "2/2 cut.gm6: 0 written, 0 not written, Korvane - Błąd: Folder gone nie istnieje."}));
}

// Standard error on a terminal (a pseudo-terminal): one bar for the whole batch, drawn
// over itself, only forward, erased before each project's line and at the end, and never
// written into the lines; standard output keeps the plain lines.
TEST_F(BatchTest, OnATerminalOneBarForTheWholeBatch) {
  fixture::Project project = fixture::CompleteProject();
  project.sprites[0].subimages[0] = fixture::Block::Zlib(Bytes(32u << 20, '\0'));
  const Bytes large = fixture::Serialize(project);
  std::vector<std::string> projects;
  for (const char* name : {"a.gm6", "b.gm6", "c.gm6", "d.gm6"}) projects.push_back(Write(name, large));

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  TempDir capture;
  const pid_t child = ::fork();
  if (child == 0) {
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::dup2(slave, 2);
    const int out = ::open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::close_range(3, ~0U, 0);
    if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
    ::execl(KORVANE_CLI_PATH, KORVANE_CLI_PATH, "-j", "2", "--batch", "batch", "a.gm6", "b.gm6",
            "c.gm6", "d.gm6", nullptr);
    ::_exit(127);
  }
  std::string terminal;
  pollfd fd{master, POLLIN, 0};
  for (;;) {
    if (::poll(&fd, 1, 20000) <= 0) {
      ADD_FAILURE() << "korvane-cli wrote nothing for 20 s";
      ::kill(child, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once nobody holds the terminal's other end
    terminal.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Every drawing erases the line first; what is left between drawings is the table.
  static const std::regex bar(
      R"(\r\x1b\[K\r\[([# ]{40})\] ([ 0-9]{3})\.([0-9])%  ([0-9]+)/4 projects, ([0-9.]+)/([0-9.]+) MiB)");
  std::vector<int> permilles, finished;
  std::string rest;
  std::size_t last = 0;
  for (auto it = std::sregex_iterator(terminal.begin(), terminal.end(), bar); it != std::sregex_iterator(); ++it) {
    rest += terminal.substr(last, static_cast<std::size_t>(it->position()) - last);
    last = static_cast<std::size_t>(it->position() + it->length());
    const int permille = std::stoi((*it)[2].str()) * 10 + std::stoi((*it)[3].str());
    EXPECT_EQ(std::count((*it)[1].first, (*it)[1].second, '#'), permille * 40 / 1000);
    permilles.push_back(permille);
    finished.push_back(std::stoi((*it)[4].str()));
  }
  rest += terminal.substr(last);
  ASSERT_FALSE(permilles.empty()) << terminal;
  EXPECT_TRUE(std::is_sorted(permilles.begin(), permilles.end())) << "the bar went back";
  EXPECT_TRUE(std::is_sorted(finished.begin(), finished.end()));
  EXPECT_EQ(permilles.back(), 1000);
  EXPECT_EQ(finished.back(), 4);
  // Erasures only (before a line was printed elsewhere, and at the end), then the table.
  std::string erasures_removed = std::regex_replace(rest, std::regex("\r\x1b\\[K"), "");
  EXPECT_EQ(erasures_removed.rfind("   #  status  written  not written  project\n", 0), 0u) << erasures_removed;
  EXPECT_EQ(Lines(erasures_removed).size(), 6u);
  EXPECT_EQ(Lines(erasures_removed).back(), "Zapisano w: batch") << erasures_removed;
  EXPECT_EQ(terminal.substr(last).rfind("\r\x1b[K   #  status", 0), 0u) << "the bar was not erased before the table";
  EXPECT_EQ(Lines(fixture::ReadFile(capture / "out")).size(), 4u);
}

// Standard output that cannot be written (a full disk): the run that meets it stops, no
// further project starts, the failure is said once, and the batch exits with 7.
TEST_F(BatchTest, EventsThatCannotBeWrittenStopTheBatchWithStatus7) {
  const std::string a = Write("a.gm6", kComplete), b = Write("b.gm6", kComplete);
  const Result r = RunCli({"--events", "-j", "1", "--batch", "batch", a, b}, dir_.path(), [] {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, 1) < 0) ::_exit(99);
  });
  if (r.status == 99) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, "korvane-cli: standard output: write error (No space left on device); stopped\n");
  EXPECT_FALSE(fixture::Exists(dir_ / "batch/a.gm6_(zasoby)"));
  EXPECT_FALSE(fixture::Exists(dir_ / "batch/b.gm6_(zasoby)")) << "a project started after the failure";
}

// Where standard output goes in the child: a full disk, a pipe whose reader has gone, or
// nothing at all (closed, ">&-").
enum class Stdout { Captured, Full, ClosedPipe, Closed };

struct OutputCase {
  const char* label;
  std::vector<std::string> arguments;  // "P" and "Q" stand for two complete projects
  Stdout stdout_to;
  int status;
  std::string message;  // the whole of standard error, "" to leave it unchecked
  const char* message_part = nullptr;  // else a piece it must hold
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.label; }

class BatchOutput : public BatchTest, public ::testing::WithParamInterface<OutputCase> {};

// A batch in text mode checks every line it prints as a single run checks its log: when
// standard output cannot be written it says so with the system's reason and exits with 7;
// --help and --version name the reason of the write that failed; an empty --batch folder is
// a usage error before anything runs.
TEST_P(BatchOutput, ExitsWithTheStatusAndTheRealCause) {
  const OutputCase& c = GetParam();
  Write("p.gm6", kComplete);
  Write("q.gm6", kComplete);
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument == "P" ? "p.gm6" : argument == "Q" ? "q.gm6" : argument);
  }
  const Result r = RunCli(arguments, dir_.path(), [&] {
    switch (c.stdout_to) {
      case Stdout::Captured: break;
      case Stdout::Full: {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0 || ::dup2(full, 1) < 0) ::_exit(99);
        break;
      }
      case Stdout::ClosedPipe: {
        int fds[2];
        if (::pipe(fds) != 0 || ::dup2(fds[1], 1) < 0) ::_exit(99);
        ::close(fds[0]);
        ::close(fds[1]);
        break;
      }
      case Stdout::Closed: ::close(1); break;
    }
  });
  if (r.status == 99) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(r.status, c.status) << r.err;
  if (!c.message.empty()) {
    EXPECT_EQ(r.err, c.message);
  }
  if (c.message_part) {
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
  }
  if (c.status == 2) {
    EXPECT_FALSE(fixture::Exists(dir_ / "batch/p.gm6_(zasoby)")) << "a run started";
  }
}

const char kBatchUsageLines[] =
    "Usage: korvane-cli --batch OUTPUT_FOLDER [--jobs N] [--events] [--quiet] PROJECT...\n"
    "Try 'korvane-cli --help' for more information.\n";
const char kFullDisk[] = "write error (No space left on device)";

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchOutput,
    ::testing::Values(
        OutputCase{"batch_into_a_full_disk", {"--batch", "batch", "P"}, Stdout::Full, 7, "", kFullDisk},
        OutputCase{"batch_into_a_pipe_without_reader", {"--batch", "batch", "P"}, Stdout::ClosedPipe, 7, "",
                   "write error (Broken pipe)"},
        OutputCase{"batch_into_a_closed_stdout", {"--batch", "batch", "P"}, Stdout::Closed, 7, "",
                   "write error (Bad file descriptor)"},
        OutputCase{"two_jobs_into_a_full_disk", {"--batch", "batch", "-j", "2", "P", "Q"},
                   Stdout::Full, 7, "", kFullDisk},
        OutputCase{"quiet_batch_prints_nothing_there", {"--batch", "batch", "-q", "P"}, Stdout::Full, 0, "",
                   "Zapisano w: batch\n"},
        OutputCase{"batch_list_into_a_full_disk", {"--list", "--batch", "batch", "P"}, Stdout::Full, 7, "",
                   kFullDisk},
        OutputCase{"list_into_a_full_disk", {"--list", "P"}, Stdout::Full, 7, "", kFullDisk},
        OutputCase{"list_events_into_a_closed_stdout", {"--list", "--events", "P"}, Stdout::Closed, 7, "",
                   "write error (Bad file descriptor)"},
        OutputCase{"help_into_a_full_disk", {"--help"}, Stdout::Full, 7,
                   "korvane-cli: standard output: write error (No space left on device)\n"},
        OutputCase{"version_into_a_full_disk", {"--version"}, Stdout::Full, 7,
                   "korvane-cli: standard output: write error (No space left on device)\n"},
        OutputCase{"help_into_a_closed_stdout", {"--help"}, Stdout::Closed, 7,
                   "korvane-cli: standard output: write error (Bad file descriptor)\n"},
        OutputCase{"empty_attached_batch_folder", {"--batch=", "P"}, Stdout::Captured, 2,
                   std::string("korvane-cli: option '--batch' requires a folder, not an empty argument\n") +
                       kBatchUsageLines},
        OutputCase{"empty_batch_folder", {"P", "--batch", ""}, Stdout::Captured, 2,
                   std::string("korvane-cli: option '--batch' requires a folder, not an empty argument\n") +
                       kBatchUsageLines}),
    [](const auto& info) { return std::string(info.param.label); });

// Projects whose resource folders would coincide: a usage error that lists them, before
// anything runs.
TEST_F(BatchTest, ProjectsOfOneNameAreRefusedBeforeAnythingRuns) {
  fixture::MakeFolders(dir_ / "other");
  Write("a.gm6", kComplete);
  Write("other/a.gm6", kComplete);
  const Result r = RunCli({"--batch", "batch", "a.gm6", "other/a.gm6"}, dir_.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "korvane-cli: projects would share a resource folder:\n"
            "  'batch/a.gm6_(zasoby)': 'a.gm6' (1), 'other/a.gm6' (2)\n"
            "Usage: korvane-cli --batch OUTPUT_FOLDER [--jobs N] [--events] [--quiet] PROJECT...\n"
            "Try 'korvane-cli --help' for more information.\n");
  EXPECT_EQ(fixture::ListTree(dir_ / "batch"), (std::map<std::string, std::string>{}));
}

// The usage errors of a single run keep their text, their usage line and their status.
TEST_F(BatchTest, UsageErrorsOfASingleRunAreAsBefore) {
  const Result r = RunCli({"a", "b", "c"}, dir_.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "korvane-cli: extra operand 'c'\n"
            "Usage: korvane-cli [--events] [--quiet] PROJECT OUTPUT_FOLDER\n"
            "Try 'korvane-cli --help' for more information.\n");
}

// One project's resource folder on a read-only mount (in a private mount namespace of
// the program's own): that run names every item, the other is whole, the batch says 6.
TEST_F(BatchTest, AReadOnlyResourceFolderFailsOnlyItsRun) {
  const std::string a = Write("a.gm6", kComplete), b = Write("b.gm6", kComplete);
  const std::string locked = dir_ / "batch/b.gm6_(zasoby)";
  fixture::MakeFolders(locked);
  const Result r = RunCli({"--events", "--batch", "batch", a, b}, dir_.path(), [&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::_exit(99);
    }
  });
  if (r.status == 99) GTEST_SKIP() << "no private mount namespace";
  EXPECT_EQ(r.status, 6);
  auto by_project = EventsByProject(r.out);
  EXPECT_EQ(by_project[2].back(),
            R"({"op":"batch.result","path":"b.gm6","status":6,"written":0,"not_written":8,"ended":"completed, some files not written"})");
  std::size_t notes = 0;
  for (const auto& line : by_project[2]) notes += line == R"({"op":"log.add","text":"   Nie zapisano: brak dostępu."})";
  EXPECT_EQ(notes, 8u);
  EXPECT_EQ(by_project[1].back(),
            R"({"op":"batch.result","path":"a.gm6","status":0,"written":8,"not_written":0,"ended":"completed"})");
  EXPECT_EQ(fixture::ListTree(locked), (std::map<std::string, std::string>{}));
  const Result alone = RunCli({"--quiet", a, "single"}, dir_.path());
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(fixture::ListTree(dir_ / "batch/a.gm6_(zasoby)"), fixture::ListTree(dir_ / "single/a.gm6_(zasoby)"));
}

// A signal to the program while runs write large files: every run in progress stops as a
// single run stops (no partial or temporary file, the summary given), a run not started
// never starts, and the program exits with 128 plus the signal's number.
class BatchSignal : public BatchTest, public ::testing::WithParamInterface<int> {};  // the signal

TEST_P(BatchSignal, StopsEveryRun) {
  fixture::Project project = fixture::CompleteProject();
  project.sprites[0].subimages[0] = fixture::Block::Zlib(Bytes(128u << 20, '\0'));
  const Bytes large = fixture::Serialize(project);
  const std::vector<std::string> projects = {Write("a.gm6", large), Write("b.gm6", large),
                                             Write("c.gm6", large)};
  // A run is seen writing its large file (its first subimage, not made yet) while most of
  // it is still to come: the file being made holds less than a quarter of it. The events on
  // standard output may lag far behind the runs on a busy machine, so the files themselves
  // are watched, in every project.
  pid_t writer = 0;
  const auto early_in_large_file = [&] {
    for (const char* name : {"a.gm6", "b.gm6", "c.gm6"}) {
      const std::string sprites = dir_ / ("batch/" + std::string(name) + "_(zasoby)/Sprity");
      if (fixture::Exists(sprites + "/spr_hero_0.bmp")) continue;
      const auto size = fixture::FileBeingMade(sprites, writer);
      if (size && *size < (32u << 20)) return true;
    }
    return false;
  };
  bool sent = false;
  const fixture::ReadOutput run = fixture::RunReadingOutput(
      KORVANE_CLI_PATH, {"--events", "--jobs", "2", "--batch", "batch", "a.gm6", "b.gm6", "c.gm6"},
      dir_.path(), dir_ / "err", [&](const std::string& events, pid_t child) {
        if (!sent && events.find(R"({"op":"log.add","text":" spr_hero","project":1})") != std::string::npos) {
          // The first run has begun its large file; the signal goes as soon as any run is
          // seen early in its own, the program held still while it is looked at.
          writer = child;
          EXPECT_TRUE(fixture::SignalWhenSeen(child, GetParam(), early_in_large_file, 200000))
              << "no large file was seen early in its writing";
          sent = true;
        }
      });
  const std::string& events = run.out;
  const int status = run.wait_status;
  ASSERT_TRUE(sent);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());

  auto by_project = EventsByProject(events);
  const std::string code = std::to_string(128 + GetParam());
  const std::string message = fixture::ReadFile(dir_ / "err");
  const auto left_in = [&](const std::string& name) {
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / ("batch/" + name + "_(zasoby)/Sprity"), error)) {
      if (entry.path().filename().string().rfind(".korvane-part-", 0) == 0) left.push_back(entry.path().filename().string());
    }
    return left;
  };
  // Each run either stopped as a single run stops (the file it was writing removed, the
  // summary given, the signal's status), never started, or, only when it was done before
  // the signal came, completed. At least one was stopped.
  int stopped = 0;
  for (const char* name : {"a.gm6", "b.gm6", "c.gm6"}) {
    const auto& lines = by_project[name[0] - 'a' + 1];
    ASSERT_GE(lines.size(), 1u) << name;
    const std::string result = lines.back();
    if (result.rfind(R"({"op":"batch.result","path":")" + std::string(name) + R"(","status":)" + code + ",", 0) == 0) {
      ++stopped;
      ASSERT_GE(lines.size(), 6u);
      EXPECT_EQ(lines[lines.size() - 6].rfind(R"j({"op":"status","text":"Wyciągnięto )j", 0), 0u) << name;
      EXPECT_NE(lines[lines.size() - 6].find(R"j(, przerwano."})j"), std::string::npos) << name;
      EXPECT_EQ(left_in(name), std::vector<std::string>{}) << name << ": a partial or temporary file was left";
      EXPECT_NE(message.find("korvane-cli: " + std::string(name) + ": stopped at byte "), std::string::npos) << message;
    } else if (result.find(R"("ended":"not started")") != std::string::npos) {
      // The signal came before the run began (on a busy machine the second may not have).
      EXPECT_FALSE(fixture::Exists(dir_ / ("batch/" + std::string(name) + "_(zasoby)")));
    } else {
      EXPECT_EQ(result.rfind(R"({"op":"batch.result","path":")" + std::string(name) + R"(","status":0,)", 0), 0u)
          << result;
      EXPECT_EQ(left_in(name), std::vector<std::string>{}) << name;
    }
  }
  EXPECT_GE(stopped, 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return "SIG" + std::string(::sigabbrev_np(info.param)); });

}  // namespace
