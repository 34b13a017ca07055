#include "section_recorder.h"

#include <zlib.h>

namespace korvane::fixture {

using namespace korvane::sections;

void SectionRecorder::Expect(Section section, const char* call) {
  if (!open_ || section_ != section) {
    order_faults.push_back(std::string(call) + " outside the " + SectionName(section));
  }
}

template <typename Slot>
Slot& SectionRecorder::SlotAt(std::vector<std::optional<Slot>>& slots, std::int32_t index,
                              Slot value) {
  if (entry_ != -1) order_faults.push_back("an entry before the last one ended");
  if (index < static_cast<std::int32_t>(slots.size()) || index >= count_) {
    order_faults.push_back("entry index " + std::to_string(index) + " out of order");
  }
  entry_ = index;
  if (static_cast<std::int32_t>(slots.size()) <= index) slots.resize(index + 1);
  slots[index] = std::move(value);
  return *slots[index];
}

void SectionRecorder::BeginSection(Section section, std::int32_t count) {
  if (open_) order_faults.push_back(std::string("a section inside the ") + SectionName(section_));
  open_ = true;
  section_ = section;
  count_ = count;
}

void SectionRecorder::EndSection(Section section) {
  Expect(section, "EndSection");
  if (entry_ != -1) order_faults.push_back("a section ended inside an entry");
  // The deleted slots after the last present entry.
  const auto size = static_cast<std::size_t>(std::max(count_, 0));
  switch (section) {
    case Section::Paths: content.paths.resize(size); break;
    case Section::Scripts: content.scripts.resize(size); break;
    case Section::DataFiles: content.data_files.resize(size); break;
    case Section::Fonts: content.fonts.resize(size); break;
    case Section::Timelines: content.timelines.resize(size); break;
    case Section::Objects: content.objects.resize(size); break;
    case Section::Rooms: content.rooms.resize(size); break;
    case Section::IncludeFiles: content.include_files.resize(size); break;
    default: break;
  }
  open_ = false;
}

void SectionRecorder::Path(const PathEntry& path) {
  Expect(Section::Paths, "Path");
  SlotAt(content.paths, path.entry.index, PathItem{path, {}});
}

void SectionRecorder::PathPoint(const struct PathPoint& point) {
  Expect(Section::Paths, "PathPoint");
  if (entry_ == -1) return order_faults.push_back("a point outside a path");
  content.paths[entry_]->points.push_back(point);
}

void SectionRecorder::Script(const ScriptEntry& script) {
  Expect(Section::Scripts, "Script");
  SlotAt(content.scripts, script.entry.index, script);
}

void SectionRecorder::Font(const FontEntry& font) {
  Expect(Section::Fonts, "Font");
  SlotAt(content.fonts, font.entry.index, font);
}

void SectionRecorder::DataFileContent(const DataFileEntry& head, ProjectReader& in) {
  Expect(Section::DataFiles, "DataFileContent");
  DataFileItem& item = SlotAt(content.data_files, head.entry.index, DataFileItem{head, {}});
  if (!head.stored) return;
  // The content inflated a little at a time, so that nothing is obtained for more than the
  // block holds.
  BlockBuffer block;
  in.ReadBlock(block);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(block.data());
  z.avail_in = static_cast<uInt>(block.size());
  int result = Z_OK;
  while (result == Z_OK) {
    unsigned char out[4096];
    z.next_out = out;
    z.avail_out = sizeof out;
    result = inflate(&z, Z_NO_FLUSH);
    item.content.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
    if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0) result = Z_BUF_ERROR;
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) order_faults.push_back("a data file's content does not inflate");
}

void SectionRecorder::DataFile(const DataFileEntry& file) {
  Expect(Section::DataFiles, "DataFile");
  if (entry_ != file.entry.index) return order_faults.push_back("a data file without its content");
  content.data_files[entry_]->file = file;
}

void SectionRecorder::Timeline(const TimelineEntry& timeline) {
  Expect(Section::Timelines, "Timeline");
  SlotAt(content.timelines, timeline.entry.index, TimelineItem{timeline, {}});
}

void SectionRecorder::Moment(const TimelineMoment& moment) {
  Expect(Section::Timelines, "Moment");
  if (entry_ == -1) return order_faults.push_back("a moment outside a time line");
  content.timelines[entry_]->moments.push_back(MomentItem{moment, {}});
}

void SectionRecorder::Object(const ObjectEntry& object) {
  Expect(Section::Objects, "Object");
  SlotAt(content.objects, object.entry.index, ObjectItem{object, {}});
}

void SectionRecorder::Event(const ObjectEvent& event) {
  Expect(Section::Objects, "Event");
  if (entry_ == -1) return order_faults.push_back("an event outside an object");
  content.objects[entry_]->events.push_back(EventItem{event, {}});
}

void SectionRecorder::Action(const struct Action& action) {
  if (open_ && section_ == Section::Timelines) {
    if (entry_ == -1 || content.timelines[entry_]->moments.empty()) {
      return order_faults.push_back("an action outside a moment");
    }
    content.timelines[entry_]->moments.back().actions.push_back(action);
    return;
  }
  Expect(Section::Objects, "Action");
  if (entry_ == -1 || content.objects[entry_]->events.empty()) {
    return order_faults.push_back("an action outside an event");
  }
  content.objects[entry_]->events.back().actions.push_back(action);
}

void SectionRecorder::Room(const RoomEntry& room) {
  Expect(Section::Rooms, "Room");
  SlotAt(content.rooms, room.entry.index, RoomItem{room, {}, {}, {}});
}

void SectionRecorder::Instance(const RoomInstance& instance) {
  Expect(Section::Rooms, "Instance");
  if (entry_ == -1) return order_faults.push_back("an instance outside a room");
  content.rooms[entry_]->instances.push_back(instance);
}

void SectionRecorder::Tile(const RoomTile& tile) {
  Expect(Section::Rooms, "Tile");
  if (entry_ == -1) return order_faults.push_back("a tile outside a room");
  content.rooms[entry_]->tiles.push_back(tile);
}

void SectionRecorder::Editor(const RoomEditor& editor) {
  Expect(Section::Rooms, "Editor");
  if (entry_ == -1) return order_faults.push_back("an editor state outside a room");
  content.rooms[entry_]->editor = editor;
}

void SectionRecorder::DamagedBlock(Section section, std::int32_t index, BlockEnding ending) {
  damaged.emplace_back(section, index, ending);
}

void SectionRecorder::EndEntry(Section section, std::int32_t index) {
  Expect(section, "EndEntry");
  if (index != entry_) order_faults.push_back("EndEntry of another entry");
  ended.emplace_back(section, index);
  entry_ = -1;
}

void SectionRecorder::LastIds(const struct LastIds& ids) {
  if (open_) order_faults.push_back("the last ids inside a section");
  content.last_ids = ids;
}

void SectionRecorder::ExtensionPackage(const ListItem& package) {
  Expect(Section::ExtensionPackages, "ExtensionPackage");
  content.extension_packages.push_back(package);
}

void SectionRecorder::GameInformation(const struct GameInformation& information) {
  if (open_) order_faults.push_back("the game information inside a section");
  content.game_information = information;
}

void SectionRecorder::LibraryCreationCode(const ListItem& code) {
  Expect(Section::LibraryCreationCode, "LibraryCreationCode");
  content.library_creation_code.push_back(code);
}

void SectionRecorder::RoomOrder(const RoomOrderItem& item) {
  Expect(Section::RoomOrder, "RoomOrder");
  content.room_order.push_back(item);
}

void SectionRecorder::Node(const TreeNode& node) {
  Expect(Section::ResourceTree, "Node");
  content.tree.push_back(node);
}

void SectionRecorder::SetProgress(const ProjectReader& in) { progress.push_back(in.Position()); }

}  // namespace korvane::fixture
