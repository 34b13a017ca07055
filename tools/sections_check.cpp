// korvane-sections-check FILE_OR_FOLDER...: reads every project file given (a folder: every
// .gm6, .gmd, .gmk and .gm81 file below it) through the section readers to its end and says,
// per file, whether the reading ended exactly at its last byte, whether every 8.x block
// ended exactly after its entry's fields, and whether every resource of the resource tree
// names the entry at its index in its section; then the totals. Exit status 0 when every
// file passed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sections/section_items.h"
#include "sections/whole_project.h"

namespace {

using namespace korvane::sections;

// Counts what a project holds and keeps the names of its entries by section and index.
class Tally final : public SectionItems {
 public:
  std::map<std::string, std::int64_t> counts;
  std::map<Section, std::map<std::int32_t, std::string>> names;
  std::vector<TreeNode> resources;  // the tree's resources (status 3)
  std::int64_t damaged_blocks = 0;

  void BeginSection(Section, std::int32_t) override {}
  void EndSection(Section) override {}
  void Path(const PathEntry& e) override { Named(Section::Paths, e.entry, "paths"); }
  void PathPoint(const struct PathPoint&) override { ++counts["path points"]; }
  void Script(const ScriptEntry& e) override { Named(Section::Scripts, e.entry, "scripts"); }
  void DataFileContent(const DataFileEntry&, korvane::ProjectReader& in) override {
    PassBlock(in);
  }
  void DataFile(const DataFileEntry& e) override {
    Named(Section::DataFiles, e.entry, "data files");
  }
  void Font(const FontEntry& e) override { Named(Section::Fonts, e.entry, "fonts"); }
  void Timeline(const TimelineEntry& e) override {
    Named(Section::Timelines, e.entry, "time lines");
  }
  void Moment(const TimelineMoment&) override { ++counts["moments"]; }
  void Object(const ObjectEntry& e) override { Named(Section::Objects, e.entry, "objects"); }
  void Event(const ObjectEvent&) override { ++counts["events"]; }
  void Action(const struct Action&) override { ++counts["actions"]; }
  void Room(const RoomEntry& e) override { Named(Section::Rooms, e.entry, "rooms"); }
  void Instance(const RoomInstance&) override { ++counts["instances"]; }
  void Tile(const RoomTile&) override { ++counts["tiles"]; }
  void Editor(const RoomEditor&) override {}
  void DamagedBlock(Section, std::int32_t, BlockEnding) override { ++damaged_blocks; }
  void EndEntry(Section, std::int32_t) override {}
  void LastIds(const struct LastIds&) override {}
  void ExtensionPackage(const ListItem&) override { ++counts["extension packages"]; }
  void GameInformation(const struct GameInformation&) override {}
  void LibraryCreationCode(const ListItem&) override { ++counts["library creation codes"]; }
  void RoomOrder(const RoomOrderItem&) override { ++counts["room order places"]; }
  void Node(const TreeNode& node) override {
    ++counts["tree nodes"];
    if (node.status == kTreeResource) resources.push_back(node);
  }
  void SetProgress(const korvane::ProjectReader&) override {}

  // The tree's resources that do not name the entry at their index (the media's kinds,
  // whose entries the walk reads, are not checked).
  std::int64_t TreeMismatches() const {
    static const std::map<std::int32_t, Section> kKinds = {
        {1, Section::Objects}, {4, Section::Rooms}, {7, Section::Scripts},
        {8, Section::Paths}, {9, Section::Fonts}, {12, Section::Timelines}};
    std::int64_t wrong = 0;
    for (const TreeNode& node : resources) {
      const auto kind = kKinds.find(node.kind);
      if (kind == kKinds.end()) continue;
      auto section = names.find(kind->second);
      // Kind 9 is the data files in 5.x, where later versions have the fonts.
      if (section == names.end() && kind->second == Section::Fonts) {
        section = names.find(Section::DataFiles);
      }
      if (section == names.end()) {
        ++wrong;
        continue;
      }
      const auto entry = section->second.find(node.index);
      if (entry == section->second.end() || entry->second != node.name) ++wrong;
    }
    return wrong;
  }

 private:
  void Named(Section section, const EntryName& entry, const char* count) {
    names[section][entry.index] = entry.name;
    ++counts[count];
  }
};

bool IsProject(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".gm6" || ext == ".gmd" || ext == ".gmk" || ext == ".gm81";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i])) {
        if (e.is_regular_file() && IsProject(e.path())) files.push_back(e.path().string());
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  std::map<std::int32_t, std::pair<int, int>> by_version;  // passed, files
  std::map<std::string, std::int64_t> totals;
  int failed = 0;
  for (const std::string& file : files) {
    Tally tally;
    std::string verdict;
    std::int32_t version = 0;
    bool ok = false;
    try {
      const ProjectEnd end = ReadWholeProject(file, tally);
      version = end.version;
      const std::int64_t wrong_names = tally.TreeMismatches();
      ok = end.BytesLeftOver() == 0 && tally.damaged_blocks == 0 && wrong_names == 0;
      verdict = "ends at byte " + std::to_string(end.end) + " of " + std::to_string(end.size) +
                ", " + std::to_string(end.BytesLeftOver()) + " left over, " +
                std::to_string(tally.damaged_blocks) + " blocks not ended exactly, " +
                std::to_string(wrong_names) + " tree names not their entries'";
    } catch (const std::exception& failure) {
      verdict = std::string("failed: ") + failure.what();
    }
    by_version[version].second += 1;
    if (ok) {
      by_version[version].first += 1;
      for (const auto& [what, count] : tally.counts) totals[what] += count;
    } else {
      ++failed;
    }
    std::printf("%s %s: %d, %s\n", ok ? "ok  " : "FAIL",
                std::filesystem::path(file).filename().c_str(), version, verdict.c_str());
  }
  std::printf("\n");
  for (const auto& [version, counts] : by_version) {
    std::printf("version %d: %d of %d files end exactly at their last byte\n", version,
                counts.first, counts.second);
  }
  for (const auto& [what, count] : totals) {
    std::printf("  %s: %lld\n", what.c_str(), static_cast<long long>(count));
  }
  std::printf("%zu files, %d failed\n", files.size(), failed);
  return failed == 0 ? 0 : 1;
}
