#pragma once

// Shared by the fault-injection tests: a sandbox with the project file, the output folder
// and a folder "elsewhere" that stands for everything outside the resource folder, plus the
// checks every hostile run must pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "eight_items.h"
#include "run/extraction_run.h"
#include "gm6_fixture.h"
#include "recording_window.h"
#include "scratch.h"
#include "common/texts.h"

namespace korvane::hostile {

inline constexpr char kProject[] = "gra.gm6";

class HostileRun {
  fixture::TempDir dir_;  // first: the window below is made from its paths

 public:
  // A run of a project in `version`: 600 as the window runs it, every other version with
  // the option that accepts them all.
  explicit HostileRun(std::int32_t version = 600) : version_(version) {
    std::filesystem::create_directories(dir_ / "project");
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "elsewhere");
    fixture::WriteFile(dir_ / "elsewhere/victim.bmp", "bytes that belong to someone else");
  }

  std::string root() const { return dir_.path(); }
  std::string project() const { return dir_ / (std::string("project/") + kProject); }
  std::string output() const { return dir_ / "out"; }
  std::string resource() const { return output() + "/" + kProject + texts::kResourceFolderSuffix; }
  std::string elsewhere() const { return dir_ / "elsewhere"; }
  // Relative to the root, as ListTree gives paths.
  static std::string ResourceEntry() {
    return std::string("out/") + kProject + texts::kResourceFolderSuffix;
  }

  void WriteProject(const fixture::Bytes& bytes) { fixture::WriteFile(project(), bytes); }
  // Has the window call `act` each time the run adds the log line `line`.
  void AfterLogLine(const std::string& line, std::function<void()> act) {
    window.after_operation = [added = "log.add " + line, act](const std::string& op) {
      if (op == added) act();
    };
  }
  // The project file: EightItems in this run's version.
  void WriteEightItems() { WriteProject(fixture::Serialize(EightItems(version_))); }

  // Runs Execute through a recording window, with everything outside the resource folder
  // noted before the run, so that OutsideUnchanged() can tell what the run touched.
  RunOutcome Run(const RunOptions& options = {}) { return RunWith(options).outcome; }
  RunResult RunWith(const RunOptions& options) {
    outside_before_ = Outside();
    RunOptions run_options = options;
    if (version_ != 600) run_options.accepted = AcceptedVersions::All;
    return Execute(window, run_options);
  }

  // Everything below the root that is not the resource folder or inside it.
  std::map<std::string, TreeEntry> Outside() const {
    std::map<std::string, TreeEntry> outside;
    const std::string resource = ResourceEntry();
    for (auto& [path, entry] : ListTree(root())) {
      if (path == resource || path.rfind(resource + "/", 0) == 0) continue;
      outside.emplace(path, entry);
    }
    return outside;
  }

  // The files below the resource folder, by path relative to it, with their bytes; in 8.x
  // an image's as fixture::BmpPixels shows them (its size and pixels).
  std::map<std::string, std::string> ResourceFiles() const {
    std::map<std::string, std::string> files;
    for (auto& [path, entry] : ListTree(resource())) {
      if (entry.type != 'f') continue;
      const bool image = path.rfind("Sprity/", 0) == 0 || path.rfind("Backgroundy/", 0) == 0;
      files[path] = version_ >= 800 && image ? fixture::BmpPixels(entry.content) : entry.content;
    }
    return files;
  }

  // Contents longer than a line stand as their size and a checksum, so that a failing
  // comparison prints readably.
  static std::map<std::string, std::string> Readable(std::map<std::string, std::string> files) {
    for (auto& [path, content] : files) {
      if (content.size() <= 64) continue;
      std::uint32_t hash = 2166136261u;
      for (const char c : content) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
      content = "<" + std::to_string(content.size()) + " bytes, FNV-1a " + std::to_string(hash) + ">";
    }
    return files;
  }

  // Nothing outside the resource folder was created, changed or removed by the run; a test
  // that changed something there itself lists it in `changed_by_test`.
  void ExpectOutsideUnchanged(const std::set<std::string>& changed_by_test = {}) const {
    auto before = outside_before_;
    auto after = Outside();
    for (const auto& path : changed_by_test) {
      for (auto* tree : {&before, &after}) {
        for (auto it = tree->begin(); it != tree->end();) {
          it = it->first == path || it->first.rfind(path + "/", 0) == 0 ? tree->erase(it) : std::next(it);
        }
      }
    }
    for (const auto& [path, entry] : after) {
      const auto found = before.find(path);
      EXPECT_TRUE(found != before.end()) << "the run created " << path << " outside the resource folder";
      if (found != before.end()) {
        EXPECT_EQ(entry.type, found->second.type) << path;
        EXPECT_TRUE(entry.content == found->second.content) << "the run changed " << path;
      }
    }
    for (const auto& [path, entry] : before) {
      EXPECT_TRUE(after.count(path)) << "the run removed " << path;
    }
  }

  // How the walk ended: at the end of the project; cut short by the project file (the log
  // ends with the cut-short line); or ended early for a reason that is not the file's.
  // NotReopened: the project passed the header check but could not be opened again.
  enum class Ending { Reached, ProjectCutShort, NotReopened, Interrupted };

  // The walk's finishing steps ran: after the cut-short line when the project file cut it
  // short (or the line saying it could not be opened again), full bar, the summary with `written` files and `not_written` items (and
  // ", przerwano" when it did not reach the end), the four controls enabled last, no box.
  void ExpectWalkFinished(int written, int not_written = 0, Ending ending = Ending::Reached) const {
    const auto& ops = window.operations;
    std::string summary = texts::kSummaryBefore + std::to_string(written) + texts::kSummaryAfter;
    if (not_written != 0) summary += ", nie zapisano " + std::to_string(not_written);
    if (ending != Ending::Reached) summary += ", przerwano";
    if (ending != Ending::Reached || not_written != 0) summary += ".";
    EXPECT_EQ(window.LastStatus(), summary);
    const std::string cut_short_line =
        "log.add Przerwano: plik projektu jest uszkodzony lub niekompletny.";
    const std::string not_reopened_line =
        "log.add Przerwano: nie można ponownie otworzyć pliku projektu.";
    EXPECT_EQ(std::count(ops.begin(), ops.end(), cut_short_line),
              ending == Ending::ProjectCutShort ? 1 : 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), not_reopened_line),
              ending == Ending::NotReopened ? 1 : 0);
    if (ending == Ending::ProjectCutShort || ending == Ending::NotReopened) {
      ASSERT_GE(ops.size(), 7u);
      EXPECT_EQ(ops[ops.size() - 7],
                ending == Ending::NotReopened ? not_reopened_line : cut_short_line);
    }
    ASSERT_FALSE(window.ProgressPositions().empty());
    EXPECT_EQ(window.ProgressPositions().back(), window.maximum);
    ASSERT_GE(ops.size(), 6u);
    const std::vector<std::string> last(ops.end() - 6, ops.end());
    EXPECT_EQ(last, (std::vector<std::string>{
                        "pbar.pos " + std::to_string(window.maximum),
                        "status " + window.LastStatus(), "enable BOpen", "enable BSelect",
                        "enable BExtract", "enable Logwin"}));
    for (const auto& op : ops) EXPECT_NE(op.rfind("box ", 0), 0u) << op;
  }

  fixture::RecordingWindow window{project(), output()};

 private:
  std::int32_t version_;
  std::map<std::string, TreeEntry> outside_before_;
};

// A test of a table of cases, each run on EightItems in a sandbox of its own.
template <typename Case>
class EightItemsTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { run_.WriteEightItems(); }
  HostileRun run_;
};

}  // namespace korvane::hostile
