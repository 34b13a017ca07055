// korvane-cli end to end: the real binary, its output streams and its exit status.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "gm6_fixture.h"

namespace {

using korvane::fixture::Bytes;
using korvane::fixture::TempDir;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

Result RunCli(const std::vector<std::string>& arguments, const std::string& cwd = "",
              rlim_t file_size_limit = RLIM_INFINITY) {
  TempDir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const rlimit limit{file_size_limit, file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    std::vector<char*> argv{const_cast<char*>(KORVANE_CLI_PATH)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KORVANE_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Result result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = korvane::fixture::ReadFile(out_path);
  result.err = korvane::fixture::ReadFile(err_path);
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "output ends with a line break";
  return lines;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir((dir_ / "out").c_str(), 0777); }
  std::string Project(const Bytes& bytes) {
    korvane::fixture::WriteFile(dir_ / "gra.gm6", bytes);
    return dir_ / "gra.gm6";
  }
  TempDir dir_;
};

const std::vector<std::string> kFinalEvents = {
    R"({"op":"enable","control":"BOpen"})", R"({"op":"enable","control":"BSelect"})",
    R"({"op":"enable","control":"BExtract"})", R"({"op":"enable","control":"Logwin"})"};

TEST_F(CliTest, EventsOfACompleteRun) {
  const Result r = RunCli({"--events", Project(korvane::fixture::Serialize(korvane::fixture::CompleteProject())),
                           dir_ / "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], R"({"op":"disable","control":"Logwin"})");
  EXPECT_EQ(lines[1], R"({"op":"log.clear"})");
  EXPECT_EQ(lines[5], R"({"op":"log.style","bold":true})");
  EXPECT_EQ(lines[6], R"({"op":"log.add","text":"Obrazy z loadingu"})");
  EXPECT_EQ(lines[7], R"({"op":"log.style","bold":false})");
  EXPECT_EQ(lines[8], R"({"op":"log.add","text":" Back progress bar image"})");
  std::vector<std::string> ending = {R"j({"op":"status","text":"Wyciągnięto 8 plik(ów.)"})j"};
  ending.insert(ending.end(), kFinalEvents.begin(), kFinalEvents.end());
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), ending);
}

TEST_F(CliTest, EventsOfTheOutputFolderBoxKeepThePathByteForByte) {
  const std::string missing = dir_ / "brak \"folderu\"/";
  const Result r = RunCli({"--events", Project("1234567"), missing});
  EXPECT_EQ(r.status, 3);
  std::vector<std::string> expected = {R"({"op":"box","kind":"output-folder","caption":"Korvane - Błąd","text":"Folder )" +
                                       dir_.path() + R"(/brak \"folderu\"/ nie istnieje."})"};
  expected.insert(expected.end(), kFinalEvents.begin(), kFinalEvents.end());
  EXPECT_EQ(Lines(r.out), expected);
}

struct ExitCase {
  const char* label;
  Bytes project;
  bool output_exists;
  int status;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.label; }

class CliExitStatus : public CliTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(CliExitStatus, TellsHowTheRunEnded) {
  const ExitCase& c = GetParam();
  for (const char* mode : {"--events", "--quiet"}) {
    const Result r = RunCli({mode, Project(c.project), c.output_exists ? dir_ / "out" : dir_ / "gone"});
    EXPECT_EQ(r.status, c.status) << mode;
  }
}

const Bytes kComplete = korvane::fixture::Serialize(korvane::fixture::CompleteProject());

INSTANTIATE_TEST_SUITE_P(Cases, CliExitStatus,
                         ::testing::Values(ExitCase{"walk_completed", kComplete, true, 0},
                                           ExitCase{"walk_cut_short", kComplete.substr(0, 400), true, 1},
                                           ExitCase{"output_folder_missing", kComplete, false, 3},
                                           ExitCase{"header_rejected", kComplete.substr(0, 7), true, 4},
                                           ExitCase{"wrong_signature", "abcdefgh", true, 4}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CliUsage, WrongArgumentsExitWithStatus2AndAHint) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"only-one"}, {"a", "b", "c"}, {"--bogus", "a", "b"}, {"-x", "a", "b"}};
  for (const auto& arguments : cases) {
    const Result r = RunCli(arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Try 'korvane-cli --help'"), std::string::npos) << r.err;
  }
}

TEST(CliUsage, HelpAndVersion) {
  const Result help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: korvane-cli", 0), 0u);
  EXPECT_NE(help.out.find("--events"), std::string::npos);
  const Result version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "korvane-cli 1.1.2.0\n");
}

TEST_F(CliTest, DoubleDashLetsAPathBeginWithADash) {
  const std::string project = dir_ / "-gra.gm6";
  korvane::fixture::WriteFile(project, kComplete);
  const Result r = RunCli({"--quiet", "--", "-gra.gm6", "out"}, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(korvane::fixture::Exists(dir_ / "out/-gra.gm6_(zasoby)/Ikona/ikona.ico"));
}

// A file-size limit fails a write part-way like a full disk: the file keeps what was
// written, the item is still logged and counted, and the run goes on to its end.
TEST_F(CliTest, FileSizeLimitFailsTheFileNotTheProgram) {
  korvane::fixture::Project project = korvane::fixture::CompleteProject();
  Bytes big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 ^ i >> 7);
  project.sprites[0].subimages[0] = korvane::fixture::Block::Zlib(big);
  const std::size_t limit = 65536;
  const Result r = RunCli({"--quiet", Project(korvane::fixture::Serialize(project)), dir_ / "out"}, "", limit);
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_EQ(r.err, "Wyciągnięto 7 plik(ów.), nie zapisano 1.\n");
  EXPECT_FALSE(korvane::fixture::Exists(dir_ / "out/gra.gm6_(zasoby)/Sprity/spr_hero_0.bmp"));
  EXPECT_EQ(korvane::fixture::ReadFile(dir_ / "out/gra.gm6_(zasoby)/Backgroundy/bg_sky.bmp"), "sky");
}

// Without a terminal: the log as plain lines on standard output, the status on standard
// error, and no progress bar or escape sequences anywhere.
TEST_F(CliTest, HumanModeWritesTheLogAndTheSummaryToTheirStreams) {
  const Result r = RunCli({Project(kComplete), dir_ / "out"});
  EXPECT_EQ(r.status, 0);
  const auto log = Lines(r.out);
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(log[0], "Obrazy z loadingu");
  EXPECT_EQ(log[13], " bg_sky");
  EXPECT_EQ(r.err, "Wyciągnięto 8 plik(ów.)\n");

  const Result quiet = RunCli({"--quiet", Project(kComplete), dir_ / "out"});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "Wyciągnięto 8 plik(ów.)\n");

  const Result rejected = RunCli({Project("abcdefgh"), dir_ / "out"});
  EXPECT_EQ(rejected.err, "Nieprawidłowy plik GM6.\n");
  const Result missing = RunCli({Project(kComplete), dir_ / "gone"});
  EXPECT_EQ(missing.err, "Korvane - Błąd: Folder " + dir_ / "gone" + " nie istnieje.\n");
}

}  // namespace

struct VersionCase {
  std::int32_t version;
  int without_option;  // exit status without --all-versions
  int with_option;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.version; }

class CliAllVersions : public CliTest, public ::testing::WithParamInterface<VersionCase> {};

// Without the option only 600 passes the header check, with the version text for the
// others; with it every version with a known layout is read to its end (520 has none).
TEST_P(CliAllVersions, AcceptsEveryKnownVersionOnlyUnderTheOption) {
  const VersionCase& c = GetParam();
  korvane::fixture::Project project = korvane::fixture::CompleteProject(c.version);
  if (c.version == 520) project = korvane::fixture::CompleteProject(530), project.version = 520;
  const std::string path = Project(korvane::fixture::Serialize(project));
  const Result plain = RunCli({"--quiet", path, dir_ / "out"});
  EXPECT_EQ(plain.status, c.without_option);
  if (c.without_option == 4) {
    EXPECT_EQ(plain.err, "Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 )\n");
  }
  const Result all = RunCli({"--all-versions", "--quiet", path, dir_ / "out"});
  EXPECT_EQ(all.status, c.with_option) << all.err;
  if (c.with_option == 0) EXPECT_EQ(all.err, "Wyciągnięto 8 plik(ów.)\n");
}

INSTANTIATE_TEST_SUITE_P(Versions, CliAllVersions,
                         ::testing::Values(VersionCase{500, 4, 0}, VersionCase{510, 4, 0},
                                           VersionCase{520, 4, 4}, VersionCase{530, 4, 0},
                                           VersionCase{600, 0, 0}, VersionCase{701, 4, 0},
                                           VersionCase{800, 4, 0}, VersionCase{810, 4, 0}),
                         [](const auto& info) { return std::to_string(info.param.version); });

TEST_F(CliTest, AGm6GivesTheSameEventsAndFilesWithAndWithoutAllVersions) {
  const std::string path = Project(kComplete);
  const Result plain = RunCli({"--events", path, dir_ / "out"});
  const Result all = RunCli({"--events", "-a", path, dir_ / "out"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out, plain.out);
  EXPECT_EQ(all.err, plain.err);
}
