// korvane-cli end to end: the real binary, its output streams and its exit status.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <csignal>
#include <filesystem>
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

struct Limit {
  int resource;
  rlim_t value;
};

// Runs korvane-cli with `arguments`, its output streams captured, under the given limits.
// `peak_kib`, when given, receives the program's peak resident memory.
Result RunCli(const std::vector<std::string>& arguments, const std::string& cwd = "",
              rlim_t file_size_limit = RLIM_INFINITY, const std::vector<Limit>& limits = {},
              long* peak_kib = nullptr) {
  TempDir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close_range(3, ~0U, 0);  // the program starts with the three standard streams only
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const rlimit limit{file_size_limit, file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    for (const Limit& extra : limits) {
      const rlimit value{extra.value, extra.value};
      if (::setrlimit(extra.resource, &value) != 0) ::_exit(125);
    }
    std::vector<char*> argv{const_cast<char*>(KORVANE_CLI_PATH)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KORVANE_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (peak_kib) *peak_kib = usage.ru_maxrss;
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

const Bytes kDamagedSubimage = [] {
  korvane::fixture::Project project = korvane::fixture::CompleteProject();
  project.sprites[0].subimages[1] = korvane::fixture::Block::Zlib("hero").WrongAdler();
  return korvane::fixture::Serialize(project);
}();

INSTANTIATE_TEST_SUITE_P(Cases, CliExitStatus,
                         ::testing::Values(ExitCase{"walk_completed", kComplete, true, 0},
                                           ExitCase{"files_not_written", kDamagedSubimage, true, 6},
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
namespace {

// Standard output that cannot be written: a pipe nobody reads any more, or a full disk.
// The run stops at its first event, says so on standard error and exits with status 7.
TEST_F(CliTest, EventsThatCannotBeWrittenStopTheRunWithStatus7) {
  const std::string project = Project(kComplete);
  for (const char* target : {"closed pipe", "/dev/full"}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int err = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = ::fork();
    if (child == 0) {
      const int out = std::string(target) == "/dev/full" ? ::open("/dev/full", O_WRONLY) : fds[1];
      ::close(fds[0]);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execl(KORVANE_CLI_PATH, KORVANE_CLI_PATH, "--events", project.c_str(),
              (dir_ / "out").c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[0]);  // nobody reads: every write gets EPIPE (or SIGPIPE, were it not ignored)
    ::close(fds[1]);
    ::close(err);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << target << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 7) << target;
    const std::string message = korvane::fixture::ReadFile(dir_ / "err");
    EXPECT_EQ(message.rfind("korvane-cli: standard output: write error (", 0), 0u) << message;
    // The run stopped before the walk: no file was made.
    EXPECT_FALSE(korvane::fixture::Exists(dir_ / "out/gra.gm6_(zasoby)")) << target;
  }
}

// A walk that stops early says where and why on standard error, in both modes.
struct StopCase {
  const char* label;
  Bytes project;
  std::string message;  // what follows "korvane-cli: " on standard error
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class CliStopReason : public CliTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliStopReason, NamesTheByteAndTheCause) {
  for (const char* mode : {"--events", "--quiet"}) {
    const Result r = RunCli({mode, Project(GetParam().project), dir_ / "out"});
    EXPECT_EQ(r.status, 1) << mode;
    const auto lines = Lines(r.err);
    ASSERT_FALSE(lines.empty()) << mode;
    EXPECT_EQ(lines.back(), "korvane-cli: " + GetParam().message) << mode;
  }
}

// A project with no bars and no loading image: the icon's length field is at byte 132.
korvane::fixture::Project IconOnly(korvane::fixture::Block icon) {
  korvane::fixture::Project project;
  project.icon = std::move(icon);
  return project;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliStopReason,
    ::testing::Values(
        StopCase{"negative_length",
                 korvane::fixture::Serialize(IconOnly(korvane::fixture::Block::Raw("ICO").DeclareLength(-5))),
                 "stopped at byte 132 of 219: negative length -5"},
        StopCase{"block_past_the_end",
                 korvane::fixture::Serialize(IconOnly(korvane::fixture::Block::Raw("ICO").DeclareLength(4000))),
                 "stopped at byte 132 of 219: the file ends inside a block of 4000 bytes"},
        StopCase{"file_ends_inside_a_field", Bytes(kComplete.substr(0, 114)),
                 "stopped at byte 112 of 114: the file ends inside a field"}),
    [](const auto& info) { return std::string(info.param.label); });

// SIGINT, SIGTERM and SIGHUP while a large file is written: the file is dropped (nothing
// under its name, no temporary file), what was written before stays, the summary is
// given, and the exit status is 128 plus the signal's number.
struct SignalCase {
  const char* label;
  int signal_number;
  int status;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.label; }

class CliSignal : public CliTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CliSignal, StopsAtTheCurrentItemAndLeavesNoPartialFile) {
  korvane::fixture::Project project = korvane::fixture::CompleteProject();
  // 128 MiB of zeros, a few hundred kilobytes compressed: the signal is sent once this
  // file's temporary file has appeared, while it is being made.
  project.sprites[0].subimages[0] = korvane::fixture::Block::Zlib(Bytes(128u << 20, '\0'));
  const std::string path = Project(korvane::fixture::Serialize(project));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int err = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::dup2(err, 2);
    ::execl(KORVANE_CLI_PATH, KORVANE_CLI_PATH, "--events", path.c_str(), (dir_ / "out").c_str(),
            nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(err);
  const std::string sprites = dir_ / "out/gra.gm6_(zasoby)/Sprity";
  const auto being_written = [&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sprites, error)) {
      if (entry.path().filename().string().rfind(".korvane-part-", 0) == 0) return true;
    }
    return false;
  };
  std::string events;
  char buffer[4096];
  bool sent = false;
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    events.append(buffer, static_cast<std::size_t>(n));
    if (!sent && events.find(R"({"op":"log.add","text":" spr_hero"})") != std::string::npos) {
      // The walk waits for nobody now: it reads the block and starts the file.
      for (int tries = 0; tries < 100000 && !being_written(); ++tries) ::usleep(100);
      EXPECT_TRUE(being_written()) << "the large file was not seen being written";
      ::kill(child, GetParam().signal_number);
      sent = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(sprites)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "a partial or temporary file was left";
  EXPECT_TRUE(korvane::fixture::Exists(dir_ / "out/gra.gm6_(zasoby)/Soundy/snd_boom--boom.wav"));
  const auto lines = Lines(events);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[lines.size() - 5], R"j({"op":"status","text":"Wyciągnięto 5 plik(ów.)"})j");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), kFinalEvents);
  const std::string message = korvane::fixture::ReadFile(dir_ / "err");
  EXPECT_NE(message.find("korvane-cli: stopped at byte "), std::string::npos) << message;
  EXPECT_NE(message.find(": interrupted"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, 130},
                                           SignalCase{"SIGTERM", SIGTERM, 143},
                                           SignalCase{"SIGHUP", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// Too few file descriptors: the run cannot open the item's subfolders, says so for every
// item with the system's own message, and ends with status 6.
TEST_F(CliTest, TooFewFileDescriptorsAreNamedForEveryItem) {
  // Standard input, output and error, the resource folder and the project file: no room
  // for a subfolder.
  const Result r = RunCli({"--quiet", Project(kComplete), dir_ / "out"}, "", RLIM_INFINITY,
                          {{RLIMIT_NOFILE, 5}});
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_EQ(r.err, "Wyciągnięto 0 plik(ów.), nie zapisano 8.\n");
  const Result events = RunCli({"--events", Project(kComplete), dir_ / "out"}, "", RLIM_INFINITY,
                               {{RLIMIT_NOFILE, 5}});
  std::size_t notes = 0;
  for (const auto& line : Lines(events.out)) {
    notes += line == R"({"op":"log.add","text":"   Nie zapisano: Too many open files."})";
  }
  EXPECT_EQ(notes, 8u);
}

// A name of 64 MiB costs its own size once: the program's peak memory stays within the
// project file's size and 16 MiB, whichever name is long.
struct LongNameCase {
  const char* label;
  void (*rename)(korvane::fixture::Project&, const Bytes&);
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.label; }

class CliMemoryBound : public CliTest, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(CliMemoryBound, ALongNameCostsNoMoreThanTheFileSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident memory "
                  "no measure of the program's own; the normal build measures it";
#endif
  // The project is built and written, and its memory given back, before the program
  // starts: a forked child's peak counts what it shared with this process before exec.
  std::string path;
  long size = 0;
  {
    korvane::fixture::Project project = korvane::fixture::CompleteProject();
    GetParam().rename(project, Bytes(64u << 20, 'n'));
    const Bytes bytes = korvane::fixture::Serialize(project);
    path = Project(bytes);
    size = static_cast<long>(bytes.size());
  }
  long peak_kib = 0;
  const Result r = RunCli({"--quiet", path, dir_ / "out"}, "", RLIM_INFINITY, {}, &peak_kib);
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_LE(peak_kib * 1024, size + (16L << 20))
      << "peak " << peak_kib / 1024 << " MiB for a project of " << (size >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliMemoryBound,
    ::testing::Values(
        LongNameCase{"sprite", [](auto& p, const Bytes& n) { p.sprites[0].name = n; }},
        LongNameCase{"background", [](auto& p, const Bytes& n) { p.backgrounds[0].name = n; }},
        LongNameCase{"sound", [](auto& p, const Bytes& n) { p.sounds[0].name = n; }},
        LongNameCase{"stored_name", [](auto& p, const Bytes& n) { p.sounds[0].stored_name = n; }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
