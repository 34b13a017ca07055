// korvane-cli end to end: the real binary, its output streams and its exit status.
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "gm6_fixture.h"
#include "version.h"

namespace {

using korvane::fixture::Bytes;
using korvane::fixture::TempDir;

using Result = korvane::fixture::ProgramResult;
using korvane::fixture::Lines;

struct Limit {
  int resource;
  rlim_t value;
};

// Runs korvane-cli with `arguments`, its output streams captured, with the variables of
// `environment` (NAME=VALUE) set and under the given limits. `peak_kib`, when given,
// receives the program's peak resident memory.
Result RunCli(const std::vector<std::string>& arguments, const std::string& cwd = "",
              rlim_t file_size_limit = RLIM_INFINITY,
              const std::vector<std::string>& environment = {},
              const std::vector<Limit>& limits = {}, long* peak_kib = nullptr) {
  const auto in_child = [&] {
    const rlimit limit{file_size_limit, file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    for (const auto& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
    for (const Limit& extra : limits) {
      const rlimit value{extra.value, extra.value};
      if (::setrlimit(extra.resource, &value) != 0) ::_exit(125);
    }
  };
  return korvane::fixture::RunProgram(KORVANE_CLI_PATH, arguments, {cwd, in_child, peak_kib});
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
  // The version of project() in CMakeLists.txt, which the build hands to the program.
  EXPECT_EQ(version.out, std::string("korvane-cli ") + korvane::kProgramVersion + "\n");
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(korvane-cli [0-9]+(\.[0-9]+){3}\n)")))
      << version.out;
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
  EXPECT_EQ(r.err, "Wyciągnięto 7 plik(ów.), nie zapisano 1.\nZapisano w: " + dir_ / "out/gra.gm6_(zasoby)\n");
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
  // The summary, then where the files went.
  const std::string saved_in = "Zapisano w: " + dir_ / "out/gra.gm6_(zasoby)\n";
  EXPECT_EQ(r.err, "Wyciągnięto 8 plik(ów.)\n" + saved_in);

  const Result quiet = RunCli({"--quiet", Project(kComplete), dir_ / "out"});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "Wyciągnięto 8 plik(ów.)\n" + saved_in);

  const Result rejected = RunCli({Project("abcdefgh"), dir_ / "out"});
  EXPECT_EQ(rejected.err,
            "korvane-cli: " + dir_ / "gra.gm6" + ": Nieprawidłowy plik GM6. (signature 1684234849)\n");
  const Result missing = RunCli({Project(kComplete), dir_ / "gone"});
  EXPECT_EQ(missing.err, "korvane-cli: " + dir_ / "gone" + ": Folder " + dir_ / "gone" +
                             " nie istnieje. (No such file or directory)\n");
}

// ---------------------------------------------------------------------------------------
// Human mode's messages: each on standard error, starting "korvane-cli: ", naming the file
// it concerns as given on the command line, and ending with the cause. The --events stream
// of the same run carries the window's texts alone, as before.

struct MessageCase {
  const char* label;
  std::function<void(const TempDir&)> lay;  // lays gra.gm6 (or what stands in its place)
  const char* project;                      // as given on the command line
  const char* output;
  int status;
  std::string message;  // the last line on standard error
  std::string event;    // the status or box event in the --events stream ("" for none)
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.label; }

class CliMessages : public CliTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(CliMessages, NameTheFileAndTheCause) {
  const MessageCase& c = GetParam();
  c.lay(dir_);
  for (const char* mode : {"--quiet", "--human"}) {
    std::vector<std::string> arguments{c.project, c.output};
    if (std::string(mode) == "--quiet") arguments.insert(arguments.begin(), mode);
    const Result r = RunCli(arguments, dir_.path());
    EXPECT_EQ(r.status, c.status) << mode;
    const auto lines = Lines(r.err);
    ASSERT_FALSE(lines.empty()) << mode;
    EXPECT_EQ(lines.back(), c.message) << mode;
    // Every line but the summary is a message of the program's own.
    for (const auto& line : lines) {
      if (line.rfind("Wyciągnięto ", 0) != 0) {
        EXPECT_EQ(line.rfind("korvane-cli: ", 0), 0u) << line;
      }
    }
  }
  const Result events = RunCli({"--events", c.project, c.output}, dir_.path());
  EXPECT_EQ(events.status, c.status);
  if (!c.event.empty()) {
    const auto lines = Lines(events.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.event), lines.end()) << events.out;
    if (c.status != 1) {
      EXPECT_EQ(events.err, "");
    }
  }
}

const auto kLayComplete = [](const TempDir& dir) {
  korvane::fixture::WriteFile(dir / "gra.gm6", kComplete);
};

INSTANTIATE_TEST_SUITE_P(
    Causes, CliMessages,
    ::testing::Values(
        MessageCase{"missing", [](const TempDir&) {}, "gra.gm6", "out", 4,
                    "korvane-cli: gra.gm6: Nie można odczytać pliku. (No such file or directory)",
                    R"j({"op":"status","text":"Nie można odczytać pliku."})j"},
        MessageCase{"folder", [](const TempDir& dir) { ::mkdir((dir / "gra.gm6").c_str(), 0777); },
                    "gra.gm6", "out", 4,
                    "korvane-cli: gra.gm6: Nie można odczytać pliku. (Is a directory)",
                    R"j({"op":"status","text":"Nie można odczytać pliku."})j"},
        MessageCase{"empty", [](const TempDir& dir) { korvane::fixture::WriteFile(dir / "gra.gm6", ""); },
                    "gra.gm6", "out", 4, "korvane-cli: gra.gm6: Nie można odczytać pliku. (empty file)",
                    R"j({"op":"status","text":"Nie można odczytać pliku."})j"},
        MessageCase{"seven_bytes",
                    [](const TempDir& dir) { korvane::fixture::WriteFile(dir / "gra.gm6", kComplete.substr(0, 7)); },
                    "gra.gm6", "out", 4, "korvane-cli: gra.gm6: Nie można odczytać pliku. (only 7 bytes)",
                    R"j({"op":"status","text":"Nie można odczytać pliku."})j"},
        MessageCase{"fifo", [](const TempDir& dir) { ::mkfifo((dir / "gra.gm6").c_str(), 0600); },
                    "gra.gm6", "out", 4,
                    "korvane-cli: gra.gm6: Nie można odczytać pliku. (not a regular file)",
                    R"j({"op":"status","text":"Nie można odczytać pliku."})j"},
        MessageCase{"wrong_signature",
                    [](const TempDir& dir) { korvane::fixture::WriteFile(dir / "gra.gm6", "abcdefgh"); },
                    "gra.gm6", "out", 4,
                    "korvane-cli: gra.gm6: Nieprawidłowy plik GM6. (signature 1684234849)",
                    R"j({"op":"status","text":"Nieprawidłowy plik GM6."})j"},
        MessageCase{"version_read_under_the_option",
                    [](const TempDir& dir) {
                      korvane::fixture::WriteFile(dir / "gra.gmk", korvane::fixture::Serialize(
                                                                       korvane::fixture::CompleteProject(800)));
                    },
                    "gra.gmk", "out", 4,
                    "korvane-cli: gra.gmk: Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 ) "
                    "(version 800; see --all-versions)",
                    R"j({"op":"status","text":"Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 )"})j"},
        MessageCase{"version_not_read_at_all",
                    [](const TempDir& dir) {
                      korvane::fixture::Project project = korvane::fixture::CompleteProject();
                      project.version = 601;
                      korvane::fixture::WriteFile(dir / "gra.gm6", korvane::fixture::Serialize(project));
                    },
                    "gra.gm6", "out", 4,
                    "korvane-cli: gra.gm6: Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 ) (version 601)",
                    R"j({"op":"status","text":"Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 )"})j"},
        MessageCase{"output_path_is_a_file",
                    [](const TempDir& dir) {
                      kLayComplete(dir);
                      korvane::fixture::WriteFile(dir / "plik", "");
                    },
                    "gra.gm6", "plik", 3, "korvane-cli: plik: Folder plik nie istnieje. (not a directory)",
                    R"j({"op":"box","kind":"output-folder","caption":"Korvane - Błąd","text":"Folder plik nie istnieje."})j"},
        MessageCase{"output_folder_missing", kLayComplete, "gra.gm6", "brak", 3,
                    "korvane-cli: brak: Folder brak nie istnieje. (No such file or directory)",
                    R"j({"op":"box","kind":"output-folder","caption":"Korvane - Błąd","text":"Folder brak nie istnieje."})j"},
        MessageCase{"cut_short",
                    [](const TempDir& dir) { korvane::fixture::WriteFile(dir / "gra.gm6", kComplete.substr(0, 114)); },
                    "gra.gm6", "out", 1,
                    "korvane-cli: gra.gm6: stopped at byte 112 of 114: the file ends inside a field",
                    R"j({"op":"status","text":"Wyciągnięto 0 plik(ów.), przerwano."})j"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------
// Out of memory outside the walk: the one unexpected error a real run meets. A preloaded
// library fails the copies of the project's path one after another (the first copy, then
// from the second on, ...), so every place that copies it runs out of memory in turn.
// Wherever that happens the program ends with a defined status and says why, never with an
// abort: inside the walk the walk stops (1); in the header check's copy the unexpected-error
// box is shown (5); before the run starts, the program's last resort reports it (5).

const std::string kOutOfMemoryBox = "Wystąpił niespodziewany błąd ( std::bad_alloc )";

struct OutOfMemoryMode {
  const char* mode;
  // The unexpected-error box as the mode prints it, for the project's path.
  std::function<std::string(const std::string&)> box;
};

class CliOutOfMemory : public CliTest, public ::testing::WithParamInterface<OutOfMemoryMode> {};

TEST_P(CliOutOfMemory, EveryFailingCopyOfThePathEndsWithADefinedStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own operator new cannot be replaced by a preloaded one";
#else
  const OutOfMemoryMode& m = GetParam();
  // A path of its own length, so that its copies are the only requests of that size.
  const std::string project = dir_ / (std::string(150, 'p') + ".gm6");
  const std::string box = m.box(project);
  korvane::fixture::WriteFile(project, kComplete);
  const std::string copy_size = std::to_string(project.size() + 1);
  const std::string preload = std::string("LD_PRELOAD=") + KORVANE_FAILING_ALLOCATION;
  bool box_seen = false, completed = false;
  for (int nth = 1; nth <= 40 && !completed; ++nth) {
    SCOPED_TRACE("failing from copy " + std::to_string(nth));
    const Result r = RunCli({m.mode, project, dir_ / "out"}, "", RLIM_INFINITY,
                            {preload, "KORVANE_FAIL_ALLOCATION=" + copy_size + ":" + std::to_string(nth)});
    switch (r.status) {
      case 0: completed = true; break;
      case 1: EXPECT_NE(r.err + r.out, "") << "the walk stopped without a summary"; break;
      case 5:
        if ((r.err + r.out).find(box) != std::string::npos) {
          box_seen = true;
        } else {
          EXPECT_EQ(r.err, "korvane-cli: std::bad_alloc\n");
        }
        break;
      default: ADD_FAILURE() << "status " << r.status << "; stderr: " << r.err;
    }
  }
  EXPECT_TRUE(box_seen) << "no run showed the unexpected-error box";
  EXPECT_TRUE(completed) << "the path is copied more than 40 times, or the preload fails every run";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CliOutOfMemory,
    ::testing::Values(
        OutOfMemoryMode{"--quiet",
                        [](const std::string& project) {
                          return "korvane-cli: " + project + ": " + kOutOfMemoryBox + "\n";
                        }},
        OutOfMemoryMode{"--events",
                        [](const std::string&) {
                          return R"j({"op":"box","kind":"unexpected-error","caption":"Korvane","text":")j" +
                                 kOutOfMemoryBox + R"j("})j";
                        }}),
    [](const auto& info) { return std::string(info.param.mode + 2); });

// ---------------------------------------------------------------------------------------
// The terminal front end on real terminals: pseudo-terminals stand in for the user's.

// A pseudo-terminal pair in raw mode, so that what the program writes arrives unchanged.
struct Terminal {
  int master = -1;
  std::string slave_name;

  Terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave_name = ::ptsname(master);
  }
  ~Terminal() { ::close(master); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // In the child: opens the terminal's other end in raw mode on `fd`.
  void Attach(int fd) const {
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios mode {};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::dup2(slave, fd);
    ::close(slave);
  }
};

enum class Wiring { SameTerminal, LogOnTerminalOnly, BarOnTerminalOnly };

struct TerminalResult {
  int status = -1;
  std::string terminal;  // what the terminal received
  std::string pipe;      // what the other stream received, when it was not the terminal
};

// Runs korvane-cli with standard output and standard error wired as asked, reading both
// while it runs (a terminal holds only a few KiB unread). The terminal is an xterm with no
// NO_COLOR, whatever this test's own environment says, unless `environment` (NAME=VALUE)
// says otherwise.
TerminalResult RunOnTerminal(const std::vector<std::string>& arguments, Wiring wiring,
                             const std::vector<std::string>& environment = {}) {
  Terminal terminal;
  int pipe_ends[2];
  EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    terminal.Attach(wiring == Wiring::BarOnTerminalOnly ? 2 : 1);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("NO_COLOR");
    for (const auto& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
    if (wiring == Wiring::SameTerminal) {
      ::dup2(1, 2);
    } else {
      ::dup2(pipe_ends[1], wiring == Wiring::LogOnTerminalOnly ? 2 : 1);
    }
    std::vector<char*> argv{const_cast<char*>(KORVANE_CLI_PATH)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KORVANE_CLI_PATH, argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  TerminalResult result;
  // A terminal's master reads EIO once no process holds the other end any more.
  pollfd fds[2] = {{terminal.master, POLLIN, 0}, {pipe_ends[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.terminal, &result.pipe};
  for (int open_ends = 2; open_ends > 0;) {
    if (::poll(fds, 2, 10000) <= 0) {
      ADD_FAILURE() << "korvane-cli wrote nothing for 10 s";
      ::kill(child, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        fds[i].fd = -1;
        --open_ends;
      }
    }
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

constexpr char kBold[] = "\033[1m";
constexpr char kPlain[] = "\033[0m";
constexpr char kErase[] = "\r\033[K";

// A terminal's stream taken apart: the text without the bar, and every bar drawn.
struct BarDrawing {
  int permille;
  bool after_erase;  // the bar was not on screen when it was drawn
};

struct TerminalStream {
  std::string text;               // everything but bar drawings and erasures
  std::vector<BarDrawing> bars;
  bool bar_left_on_screen = false;
  bool text_written_over_bar = false;  // text printed while a bar stood on the line
};

TerminalStream TakeApart(const std::string& stream) {
  static const std::regex bar(R"(^\r\[([# ]{40})\] ([ 0-9]{3})\.([0-9])%)");
  TerminalStream parts;
  bool shown = false;
  for (std::size_t i = 0; i < stream.size();) {
    std::smatch m;
    const std::string rest = stream.substr(i, 60);
    if (std::regex_search(rest, m, bar)) {
      const int permille = std::stoi(m[2].str()) * 10 + std::stoi(m[3].str());
      const auto filled = static_cast<int>(std::count(m[1].first, m[1].second, '#'));
      EXPECT_EQ(filled, permille * 40 / 1000) << "the bar's length does not match its figure";
      EXPECT_EQ(m[1].str().find(" #"), std::string::npos) << "the bar is not filled from the left";
      parts.bars.push_back({permille, !shown});
      shown = true;
      i += m.length(0);
    } else if (stream.compare(i, std::strlen(kErase), kErase) == 0) {
      EXPECT_TRUE(shown) << "erased a bar that was not there";
      shown = false;
      i += std::strlen(kErase);
    } else {
      if (shown) parts.text_written_over_bar = true;
      parts.text += stream[i++];
    }
  }
  parts.bar_left_on_screen = shown;
  return parts;
}

// The log of a complete run as a terminal shows it: the headings in bold.
std::string BoldLog(const std::vector<std::string>& lines, const std::set<std::string>& headings) {
  std::string log;
  for (const auto& line : lines) {
    log += headings.count(line) ? kBold + line + kPlain + "\n" : line + "\n";
  }
  return log;
}

const std::set<std::string> kHeadings = {"Obrazy z loadingu", "Ikona:", "Soundy:", "Sprity:",
                                         "Backgroundy:"};

// A complete run with its streams captured, then the same run on a terminal wired as asked.
class CliTerminalTest : public CliTest {
 protected:
  void RunPlainThenOnTerminal(Wiring wiring, const std::vector<std::string>& environment = {}) {
    plain_ = RunCli({Project(kComplete), dir_ / "out"});
    ASSERT_EQ(plain_.status, 0);
    on_terminal_ = RunOnTerminal({Project(kComplete), dir_ / "out"}, wiring, environment);
    EXPECT_EQ(on_terminal_.status, 0);
    terminal_ = TakeApart(on_terminal_.terminal);
  }

  Result plain_;
  TerminalResult on_terminal_;
  TerminalStream terminal_;  // the terminal's stream taken apart
};

struct WiringCase {
  const char* label;
  Wiring wiring;
};

void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.label; }

class CliOnATerminal : public CliTerminalTest, public ::testing::WithParamInterface<WiringCase> {};

// The log in bold and plain lines where it goes to a terminal; the bar drawn only on a
// terminal, erased before every line of text and at the end, never left standing.
TEST_P(CliOnATerminal, BoldHeadingsAndABarThatIsErasedBeforeEveryLine) {
  const WiringCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunPlainThenOnTerminal(c.wiring));
  const std::vector<std::string> log = Lines(plain_.out);
  const std::string summary = plain_.err;
  const TerminalStream& terminal = terminal_;
  const TerminalResult& r = on_terminal_;
  EXPECT_FALSE(terminal.bar_left_on_screen);
  EXPECT_FALSE(terminal.text_written_over_bar);
  switch (c.wiring) {
    case Wiring::SameTerminal:
      EXPECT_EQ(terminal.text, BoldLog(log, kHeadings) + summary);
      ASSERT_FALSE(terminal.bars.empty());
      EXPECT_EQ(terminal.bars.back().permille, 1000) << "the bar ends full before the summary";
      break;
    case Wiring::LogOnTerminalOnly:
      EXPECT_EQ(terminal.text, BoldLog(log, kHeadings));
      EXPECT_TRUE(terminal.bars.empty());
      EXPECT_EQ(r.pipe, summary) << "no bar, no escape where standard error is no terminal";
      break;
    case Wiring::BarOnTerminalOnly:
      EXPECT_EQ(terminal.text, summary);
      ASSERT_FALSE(terminal.bars.empty());
      EXPECT_EQ(terminal.bars.back().permille, 1000);
      EXPECT_EQ(r.pipe, plain_.out) << "no bold where standard output is no terminal";
      break;
  }
  // The bar only moves forward within the run.
  for (std::size_t i = 1; i < terminal.bars.size(); ++i) {
    EXPECT_GE(terminal.bars[i].permille, terminal.bars[i - 1].permille) << "drawing " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wirings, CliOnATerminal,
    ::testing::Values(WiringCase{"SameTerminal", Wiring::SameTerminal},
                      WiringCase{"LogOnTerminalOnly", Wiring::LogOnTerminalOnly},
                      WiringCase{"BarOnTerminalOnly", Wiring::BarOnTerminalOnly}),
    [](const auto& info) { return std::string(info.param.label); });

// NO_COLOR (set and not empty) takes the bold away and leaves the bar; TERM=dumb takes
// both away, so that nothing but the text and line breaks reaches the terminal.
struct StyleCase {
  const char* label;
  std::vector<std::string> environment;
  bool bold;
  bool bar;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.label; }

class CliTerminalStyle : public CliTerminalTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(CliTerminalStyle, BoldAndBarOnlyWhereWanted) {
  const StyleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunPlainThenOnTerminal(Wiring::SameTerminal, c.environment));
  EXPECT_EQ(terminal_.text,
            BoldLog(Lines(plain_.out), c.bold ? kHeadings : std::set<std::string>{}) + plain_.err);
  EXPECT_EQ(terminal_.bars.empty(), !c.bar);
  EXPECT_FALSE(terminal_.bar_left_on_screen);
  if (!c.bold && !c.bar) {
    EXPECT_EQ(on_terminal_.terminal.find_first_of("\r\033"), std::string::npos) << "an escape or a return reached a dumb terminal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, CliTerminalStyle,
    ::testing::Values(StyleCase{"Neither", {}, true, true},
                      StyleCase{"NoColor", {"NO_COLOR=1"}, false, true},
                      StyleCase{"EmptyNoColor", {"NO_COLOR="}, true, true},
                      StyleCase{"DumbTerminal", {"TERM=dumb"}, false, false},
                      StyleCase{"Both", {"NO_COLOR=yes", "TERM=dumb"}, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Thousands of progress positions with no line between them (entries with no sound): the
// bar is drawn again only when its figure changes, so the terminal gets at most one drawing
// per tenth of a percent, not one per position.
// A project whose names would act on a terminal: a screen clear, an OSC 8 hyperlink, a
// bell and a carriage return that writes over its own line; in 8.1 (UTF-8 names) a C1
// control sequence and a right-to-left override. The first name is a sprite's and an
// object's (which another object's collision event names in the log of --everything), the
// second a sound's and its stored file name, the third a background's. Its file name holds
// a screen clear too.
struct HostileNames {
  std::int32_t version;
  std::vector<std::pair<std::string, std::string>> names;  // raw, as a terminal shows it
};

const HostileNames kHostileSix = {
    600,
    {{"spr\x1b[2Jx", "spr\\x1b[2Jx"},
     {"snd\x1b]8;;http://e.vil/\x07link\x1b]8;;\x07", "snd\\x1b]8;;http://e.vil/\\alink\\x1b]8;;\\a"},
     {"bg\rfake", "bg\\rfake"}}};
const HostileNames kHostileEight = {
    810,
    {{"spr\xc2\x9b" "2Jx", "spr\\u009b2Jx"},
     {"snd\xe2\x80\xae" "evil", "snd\\u202eevil"},
     {"bg\x1b[2J", "bg\\x1b[2J"}}};

constexpr char kHostileFile[] = "gra\x1b[2J.gm6";

struct PrintingCase {
  const char* label;
  const HostileNames* project;
  std::vector<std::string> arguments;  // "PROJECT" and "OUT" stand for their paths
  bool json;                           // standard output is JSON lines
};

void PrintTo(const PrintingCase& c, std::ostream* os) { *os << c.label; }

class CliHostileNames : public CliTest, public ::testing::WithParamInterface<PrintingCase> {};

// Every place that prints what the project holds: on a terminal each such character is a
// visible escape (JSON's own \u escapes in --events) and none reaches the terminal raw but
// the program's own bold and bar; into pipes the very bytes go out, as they always did.
TEST_P(CliHostileNames, AreEscapedOnATerminalAndKeptInAPipe) {
  const PrintingCase& c = GetParam();
  korvane::fixture::Project project = korvane::fixture::CompleteProject(c.project->version);
  project.sprites[0].name = c.project->names[0].first;
  project.sounds[0].name = c.project->names[1].first;
  project.sounds[0].stored_name = c.project->names[1].first;
  project.sections = korvane::fixture::CompleteSections(c.project->version);
  project.sections->objects.at(1)->object.entry.name = c.project->names[0].first;
  project.backgrounds[0].name = c.project->names[2].first;
  const std::string path = dir_ / kHostileFile;
  korvane::fixture::WriteFile(path, korvane::fixture::Serialize(project));
  std::vector<std::string> arguments = {"--all-versions"};
  for (const auto& argument : c.arguments) {
    arguments.push_back(argument == "PROJECT" ? path : argument == "OUT" ? dir_ / "out" : argument);
  }

  const Result piped = RunCli(arguments);
  const std::string piped_all = piped.out + piped.err;
  std::filesystem::remove_all(dir_ / "out");
  ::mkdir((dir_ / "out").c_str(), 0777);
  const TerminalResult shown = RunOnTerminal(arguments, Wiring::SameTerminal);
  EXPECT_EQ(shown.status, piped.status) << piped.err;
  // The program's own sequences: bold, plain, the bar's erasure and the return that begins
  // each drawing of the bar ("\r[###   ]").
  std::string text = shown.terminal;
  for (const std::string own : {std::string(kBold), std::string(kPlain), std::string(kErase)}) {
    for (std::size_t at; (at = text.find(own)) != std::string::npos;) text.erase(at, own.size());
  }
  for (std::size_t at; (at = text.find("\r[")) != std::string::npos;) text.erase(at, 1);
  // A terminal in raw mode passes every byte; only the line breaks are the program's own.
  for (const std::string raw : {"\x1b", "\x07", "\r", "\xc2\x9b", "\xe2\x80\xae"}) {
    EXPECT_EQ(text.find(raw), std::string::npos)
        << "a raw " << testing::PrintToString(raw) << " reached the terminal:\n" << text;
  }
  // Every name (and the project's file name) that reaches the pipe raw (the log and --list
  // show most names made safe for a file name, not all) reaches the terminal as its escapes;
  // --events as JSON writes it, and no more escaped where JSON escapes it already.
  std::vector<std::pair<std::string, std::string>> texts = c.project->names;
  texts.emplace_back(kHostileFile, "gra\\x1b[2J.gm6");
  texts.emplace_back("nie\x1b[2Jma", "nie\\x1b[2Jma");  // a folder named in a message
  texts.emplace_back("x\x1b[2J", "x\\x1b[2J");          // an argument quoted by the usage error
  int seen = 0;
  for (const auto& [raw, escaped] : texts) {
    const std::string in_json = nlohmann::json(raw).dump();
    const std::string piped_form = c.json ? in_json.substr(1, in_json.size() - 2) : raw;
    if (piped_all.find(piped_form) == std::string::npos) continue;
    ++seen;
    if (c.json && escaped.find("\\u") == std::string::npos) continue;  // JSON's own \u001b
    EXPECT_NE(text.find(escaped), std::string::npos) << escaped << " not on the terminal:\n" << text;
  }
  EXPECT_GT(seen, 0) << "nothing of the project's printed as stored:\n" << piped_all;
}

INSTANTIATE_TEST_SUITE_P(
    Places, CliHostileNames,
    ::testing::Values(
        PrintingCase{"log_six", &kHostileSix, {"--everything", "PROJECT", "OUT"}, false},
        PrintingCase{"log_eight", &kHostileEight, {"--everything", "PROJECT", "OUT"}, false},
        PrintingCase{"list_six", &kHostileSix, {"--list", "PROJECT"}, false},
        PrintingCase{"list_eight", &kHostileEight, {"--list", "PROJECT"}, false},
        PrintingCase{"events_eight", &kHostileEight, {"--events", "--everything", "PROJECT", "OUT"}, true},
        PrintingCase{"list_events_eight", &kHostileEight, {"--list", "--events", "PROJECT"}, true},
        PrintingCase{"batch_six", &kHostileSix, {"--batch", "OUT", "PROJECT"}, false},
        PrintingCase{"batch_list_eight", &kHostileEight, {"--list", "--batch", "OUT", "PROJECT"}, false},
        PrintingCase{"batch_events_eight", &kHostileEight, {"--events", "--everything", "--batch", "OUT", "PROJECT"}, true},
        PrintingCase{"message_missing_folder", &kHostileSix, {"PROJECT", "OUT/nie\x1b[2Jma"}, false},
        PrintingCase{"usage_error", &kHostileSix, {"--jobs", "x\x1b[2J", "PROJECT"}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, OnATerminalTheBarIsDrawnOnlyWhenItsFigureChanges) {
  korvane::fixture::Project project = korvane::fixture::CompleteProject();
  project.sounds.assign(5000, korvane::fixture::Sound{false, "", "", std::nullopt});
  const std::string path = Project(korvane::fixture::Serialize(project));
  const Result events = RunCli({"--events", path, dir_ / "out"});
  ASSERT_EQ(events.status, 0);
  std::size_t positions = 0;
  for (const auto& line : Lines(events.out)) positions += line.rfind(R"({"op":"pbar.pos")", 0) == 0;

  const TerminalResult r = RunOnTerminal({path, dir_ / "out"}, Wiring::BarOnTerminalOnly);
  EXPECT_EQ(r.status, 0);
  const TerminalStream terminal = TakeApart(r.terminal);
  for (std::size_t i = 1; i < terminal.bars.size(); ++i) {
    if (terminal.bars[i].after_erase) continue;  // a bar erased for a line comes back as it was
    EXPECT_NE(terminal.bars[i].permille, terminal.bars[i - 1].permille)
        << "drawing " << i << " repeats the figure on screen";
  }
  EXPECT_GT(positions, 5000u);
  // One drawing per tenth of a percent, and one more after each line the bar made way for.
  const std::size_t lines = Lines(r.pipe).size() + Lines(terminal.text).size();
  EXPECT_LE(terminal.bars.size(), 1001u + lines) << "the bar is drawn more often than its figure changes";
  EXPECT_GT(terminal.bars.size(), 100u) << "the bar does not follow the sounds' entries";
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
    // The version found, and the option when it reads that version.
    EXPECT_EQ(plain.err, "korvane-cli: " + path + ": Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 ) (version " +
                             std::to_string(c.version) + (c.with_option == 0 ? "; see --all-versions)\n" : ")\n"));
  }
  if (c.with_option == 4) {
    const Result refused = RunCli({"--all-versions", path, dir_ / "out"});
    EXPECT_EQ(refused.err, "korvane-cli: " + path + ": Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 ) (version " +
                               std::to_string(c.version) + ")\n");
  }
  const Result all = RunCli({"--all-versions", "--quiet", path, dir_ / "out"});
  EXPECT_EQ(all.status, c.with_option) << all.err;
  if (c.with_option == 0) {
    EXPECT_EQ(all.err, "Wyciągnięto 8 plik(ów.)\nZapisano w: " + dir_ / "out/gra.gm6_(zasoby)\n");
  }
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
    // Nobody reads: the read end is closed before the program starts, so that every write
    // gets EPIPE (or SIGPIPE, were it not ignored), the first event's too (closed after the
    // fork, the first events could go into the pipe before it was, and the walk begin).
    ::close(fds[0]);
    const int err = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = ::fork();
    if (child == 0) {
      const int out = std::string(target) == "/dev/full" ? ::open("/dev/full", O_WRONLY) : fds[1];
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execl(KORVANE_CLI_PATH, KORVANE_CLI_PATH, "--events", project.c_str(),
              (dir_ / "out").c_str(), nullptr);
      ::_exit(127);
    }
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

// The same in human mode: the log buffered for a pipe or file fails when it is written; a
// short log at the end of the run, a long one during the walk, which then stops with the
// summary on standard error saying so. Either way the status is 7, not success.
TEST_F(CliTest, ALogThatCannotBeWrittenEndsAHumanModeRunWithStatus7) {
  korvane::fixture::Project many = korvane::fixture::CompleteProject();
  many.sounds.assign(3000, korvane::fixture::Sound{true, "dzwiek", "d.wav", korvane::fixture::Block::Zlib("d")});
  const struct {
    const char* label;
    Bytes project;
    const char* summary;
  } kRuns[] = {{"short log", kComplete, "Wyciągnięto 8 plik(ów.)"},
               {"long log", korvane::fixture::Serialize(many), nullptr}};
  for (const auto& run : kRuns) {
    const std::string project = Project(run.project);
    for (const char* target : {"closed pipe", "/dev/full"}) {
      SCOPED_TRACE(std::string(run.label) + " into " + target);
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      // The read end is closed before the program starts, so that even its first line
      // finds a pipe with no reader (closed after the fork, a short log could fit into the
      // pipe before it was).
      ::close(fds[0]);
      const int err = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const pid_t child = ::fork();
      if (child == 0) {
        const int out = std::string(target) == "/dev/full" ? ::open("/dev/full", O_WRONLY) : fds[1];
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl(KORVANE_CLI_PATH, KORVANE_CLI_PATH, project.c_str(), (dir_ / "out").c_str(), nullptr);
        ::_exit(127);
      }
      ::close(fds[1]);
      ::close(err);
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 7);
      const auto lines = Lines(korvane::fixture::ReadFile(dir_ / "err"));
      ASSERT_EQ(lines.size(), 2u);
      if (run.summary) {
        EXPECT_EQ(lines[0], run.summary);
      } else {
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("Wyciągnięto [0-9]+ plik\\(ów\\.\\), przerwano\\.")))
            << lines[0];
      }
      EXPECT_EQ(lines[1].rfind("korvane-cli: standard output: write error (", 0), 0u) << lines[1];
    }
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
    const std::string project = Project(GetParam().project);
    const Result r = RunCli({mode, project, dir_ / "out"});
    EXPECT_EQ(r.status, 1) << mode;
    const auto lines = Lines(r.err);
    ASSERT_FALSE(lines.empty()) << mode;
    EXPECT_EQ(lines.back(), "korvane-cli: " + project + ": " + GetParam().message) << mode;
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
  // file is seen being made (unnamed, or under its temporary name).
  project.sprites[0].subimages[0] = korvane::fixture::Block::Zlib(Bytes(128u << 20, '\0'));
  const std::string path = Project(korvane::fixture::Serialize(project));
  const std::string sprites = dir_ / "out/gra.gm6_(zasoby)/Sprity";
  pid_t writer = 0;
  const auto being_written = [&] { return korvane::fixture::FileBeingMade(sprites, writer).has_value(); };
  bool sent = false;
  const korvane::fixture::ReadOutput run = korvane::fixture::RunReadingOutput(
      KORVANE_CLI_PATH, {"--events", path, dir_ / "out"}, "", dir_ / "err",
      [&](const std::string& events, pid_t child) {
        if (!sent && events.find(R"({"op":"log.add","text":" spr_hero"})") != std::string::npos) {
          // The walk waits for nobody now: it reads the block and starts the file.
          writer = child;
          EXPECT_TRUE(korvane::fixture::SignalWhenSeen(child, GetParam().signal_number, being_written, 100000))
              << "the large file was not seen being written";
          sent = true;
        }
      });
  const int status = run.wait_status;
  ASSERT_TRUE(sent);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(sprites)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "a partial or temporary file was left";
  EXPECT_TRUE(korvane::fixture::Exists(dir_ / "out/gra.gm6_(zasoby)/Soundy/snd_boom--boom.wav"));
  const auto lines = Lines(run.out);
  ASSERT_GE(lines.size(), 6u);
  // A stop asked for is no fault of the project file: no cut-short line, and the summary
  // says that the run was cut short all the same.
  EXPECT_EQ(lines[lines.size() - 6].rfind(R"({"op":"pbar.pos")", 0), 0u) << lines[lines.size() - 6];
  EXPECT_EQ(lines[lines.size() - 5], R"j({"op":"status","text":"Wyciągnięto 5 plik(ów.), przerwano."})j");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), kFinalEvents);
  const std::string message = korvane::fixture::ReadFile(dir_ / "err");
  EXPECT_NE(message.find("korvane-cli: " + path + ": stopped at byte "), std::string::npos) << message;
  EXPECT_NE(message.find(": interrupted"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, 130},
                                           SignalCase{"SIGTERM", SIGTERM, 143},
                                           SignalCase{"SIGHUP", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// The nice value of every thread of process `pid` (field 19 of each task's stat, counted
// after the command's name in parentheses); a thread that ended meanwhile is left out. Read
// with read(2): a task that ends between the open and the read fails the read with ESRCH,
// which a stream would throw.
std::vector<int> NiceOfEveryThread(pid_t pid) {
  std::vector<int> values;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/task", error)) {
    const int fd = ::open((task.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) continue;
    const std::string stat(buffer, static_cast<std::size_t>(got));
    const std::size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos) continue;
    std::istringstream fields(stat.substr(after_name + 2));
    std::string field;
    for (int i = 3; i < 19 && fields >> field; ++i) {}
    int nice = 0;
    if (fields >> nice) values.push_back(nice);
  }
  return values;
}

struct PriorityCase {
  const char* label;
  std::vector<std::string> arguments;  // before the project; "OUT" stands for the folder
};

void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.label; }

class CliPriority : public CliTest, public ::testing::WithParamInterface<PriorityCase> {};

// `nice -n 15 korvane-cli ...` is honoured: no thread of a run, a listing or a batch raises
// its priority above the one it was started with (as root it could). Looked at each time
// the run's events are read, while a large image keeps it busy.
TEST_P(CliPriority, KeepsThePriorityItWasStartedWith) {
  korvane::fixture::Project project = korvane::fixture::CompleteProject();
  project.sprites[0].subimages[0] = korvane::fixture::Block::Zlib(Bytes(64u << 20, '\0'));
  const std::string path = Project(korvane::fixture::Serialize(project));
  std::vector<std::string> arguments = {"-n", "15", KORVANE_CLI_PATH, "--events"};
  for (const auto& argument : GetParam().arguments) {
    arguments.push_back(argument == "OUT" ? dir_ / "out" : argument);
  }
  arguments.push_back(path);
  if (GetParam().arguments.empty()) arguments.push_back(dir_ / "out");
  if (GetParam().arguments.size() > 2) {  // a batch: a second project of another name
    std::filesystem::copy_file(path, dir_ / "inna.gm6");
    arguments.push_back(dir_ / "inna.gm6");
  }
  std::set<int> seen;  // every nice value a thread had
  const korvane::fixture::ReadOutput run = korvane::fixture::RunReadingOutput(
      "/usr/bin/nice", arguments, "", dir_ / "err", [&](const std::string&, pid_t child) {
        for (const int nice : NiceOfEveryThread(child)) seen.insert(nice);
      });
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 0) << korvane::fixture::ReadFile(dir_ / "err");
  EXPECT_EQ(seen, std::set<int>{15});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliPriority,
    ::testing::Values(PriorityCase{"run", {}}, PriorityCase{"list", {"--list"}},
                      PriorityCase{"batch", {"--jobs", "2", "--batch", "OUT"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Too few file descriptors: the run cannot open the item's subfolders, says so for every
// item with the system's own message, and ends with status 6; in every layout family, the
// other versions read with --all-versions (the reader layers of 7 and 8 take no descriptor).
class CliDescriptorLimit : public CliTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(CliDescriptorLimit, TooFewFileDescriptorsAreNamedForEveryItem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check and report; "
                  "the normal build runs this";
#endif
  const std::int32_t version = GetParam();
  const std::string project =
      Project(korvane::fixture::Serialize(korvane::fixture::CompleteProject(version)));
  const auto arguments = [&](const char* mode) {
    std::vector<std::string> arguments{mode};
    if (version != 600) arguments.push_back("--all-versions");
    arguments.push_back(project);
    arguments.push_back(dir_ / "out");
    return arguments;
  };
  // Standard input, output and error, the resource folder and the project file: no room
  // for a subfolder.
  const Result r = RunCli(arguments("--quiet"), "", RLIM_INFINITY, {}, {{RLIMIT_NOFILE, 5}});
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_EQ(r.err, "Wyciągnięto 0 plik(ów.), nie zapisano 8.\n");
  const Result events = RunCli(arguments("--events"), "", RLIM_INFINITY, {}, {{RLIMIT_NOFILE, 5}});
  std::size_t notes = 0;
  for (const auto& line : Lines(events.out)) {
    notes += line == R"({"op":"log.add","text":"   Nie zapisano: Too many open files."})";
  }
  EXPECT_EQ(notes, 8u);
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, CliDescriptorLimit, ::testing::Values(530, 600, 701, 810),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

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
  const Result r = RunCli({"--quiet", path, dir_ / "out"}, "", RLIM_INFINITY, {}, {}, &peak_kib);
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
