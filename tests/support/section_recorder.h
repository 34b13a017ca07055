#pragma once

// A SectionItems that puts what the section readers hand out back together as the fixture
// builder describes it (ProjectSections), so that a project read back compares with the
// description it was built from; it also keeps the reports of damaged 8.x blocks, the
// entries ended and the progress positions, and checks the order of the calls as it goes
// (a call out of order is recorded in `order_faults`).

#include <string>
#include <tuple>
#include <vector>

#include "gm6_fixture_sections.h"
#include "sections/section_items.h"

namespace korvane::fixture {

class SectionRecorder final : public sections::SectionItems {
 public:
  ProjectSections content;
  std::vector<std::tuple<sections::Section, std::int32_t, sections::BlockEnding>> damaged;
  std::vector<std::pair<sections::Section, std::int32_t>> ended;
  std::vector<std::int64_t> progress;
  std::vector<std::string> order_faults;

  void BeginSection(sections::Section section, std::int32_t count) override;
  void EndSection(sections::Section section) override;
  void Path(const sections::PathEntry& path) override;
  void PathPoint(const sections::PathPoint& point) override;
  void Script(const sections::ScriptEntry& script) override;
  void DataFileContent(const sections::DataFileEntry& head, ProjectReader& in) override;
  void DataFile(const sections::DataFileEntry& file) override;
  void Font(const sections::FontEntry& font) override;
  void Timeline(const sections::TimelineEntry& timeline) override;
  void Moment(const sections::TimelineMoment& moment) override;
  void Object(const sections::ObjectEntry& object) override;
  void Event(const sections::ObjectEvent& event) override;
  void Action(const sections::Action& action) override;
  void Room(const sections::RoomEntry& room) override;
  void Instance(const sections::RoomInstance& instance) override;
  void Tile(const sections::RoomTile& tile) override;
  void Editor(const sections::RoomEditor& editor) override;
  void DamagedBlock(sections::Section section, std::int32_t index,
                    sections::BlockEnding ending) override;
  void EndEntry(sections::Section section, std::int32_t index) override;
  void LastIds(const sections::LastIds& ids) override;
  void ExtensionPackage(const sections::ListItem& package) override;
  void GameInformation(const sections::GameInformation& information) override;
  void LibraryCreationCode(const sections::ListItem& code) override;
  void RoomOrder(const sections::RoomOrderItem& item) override;
  void Node(const sections::TreeNode& node) override;
  void SetProgress(const ProjectReader& in) override;

 private:
  // A call that belongs inside a section other than the one open.
  void Expect(sections::Section section, const char* call);
  template <typename Slot>
  Slot& SlotAt(std::vector<std::optional<Slot>>& slots, std::int32_t index, Slot value);

  bool open_ = false;
  sections::Section section_ = sections::Section::Paths;
  std::int32_t count_ = 0;
  std::int32_t entry_ = -1;  // the present entry being handed out
};

}  // namespace korvane::fixture
