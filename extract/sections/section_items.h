#pragma once

// What the section readers hand their entries to, one at a time and in file order. Each
// call carries the fields read since the call before it; a list inside an entry (a path's
// points, an object's events and actions, a room's instances and tiles, the resource
// tree's nodes) is handed out element by element, so that a reader holds one element at a
// time whatever count the file declares. Nothing is handed out twice; nothing is held
// after its call returns, so a consumer keeps what it needs.
//
// The order of the calls for a section of entries:
//   BeginSection(section, count)
//   for each present entry, by index (deleted slots are skipped):
//     the entry's calls (below)
//     8.x: DamagedBlock(section, index, ending) when its block did not end after its fields
//     EndEntry(section, index)
//     SetProgress(in)  (also after a deleted slot)
//   EndSection(section)
// An entry's calls: Path, then PathPoint per point; ScriptContent (by default Script);
// DataFileContent, then DataFile;
// (after the rooms) GameInformationText, then GameInformation;
// Font; Timeline, then per moment Moment and its Actions; Object, then per event Event and
// its Actions; Room, then Instance per instance, Tile per tile, RoomEditor.
//
// A failure ends the reading with an exception (a WalkFailure: CutShort, Damaged, Layout,
// NotEstablished, OutOfMemory) after the calls for what was read before it.

#include <cstdint>

#include "reading/project_reader.h"
#include "sections/section_entries.h"

namespace korvane::sections {

// Passes over a block (an int32 length and that many bytes), as a consumer of
// DataFileContent that keeps nothing of it does; the length is checked as a read would.
void PassBlock(ProjectReader& in);

// A script's code, as a failure to read it names it.
inline constexpr char kScriptCode[] = "a script's code";
// A code action's code (its first argument) and an instance's creation code, the same.
inline constexpr char kActionArgument[] = "an action's argument";
inline constexpr char kInstanceCreationCode[] = "an instance's creation code";
inline constexpr char kRoomCreationCode[] = "a room's creation code";
// An action of this kind ("execute code") holds its code in its first argument.
inline constexpr std::int32_t kCodeActionKind = 7;
// The game information's text, the same.
inline constexpr char kGameInformationText[] = "the game information's text";

class SectionItems {
 public:
  // A section opens; `count` is as stored: its slots (entries), strings, rooms or roots.
  virtual void BeginSection(Section section, std::int32_t count) = 0;
  virtual void EndSection(Section section) = 0;

  virtual void Path(const PathEntry& path) = 0;
  virtual void PathPoint(const PathPoint& point) = 0;
  virtual void Script(const ScriptEntry& script) = 0;
  // A script's fields up to its code (`head.code` empty), `in` standing at the code (an
  // int32 length and that many bytes): the consumer reads the code as it needs it, and
  // leaves `in` right after it. Unless a consumer does otherwise, the code is read whole
  // and the script handed to Script.
  virtual void ScriptContent(const ScriptEntry& head, ProjectReader& in);
  // A data file's fields up to its content, `in` standing at the content's zlib block (an
  // int32 length and that many bytes) when `head.stored`: the consumer reads the block or
  // passes it over (PassBlock), and leaves `in` right after it. DataFile follows with every
  // field.
  virtual void DataFileContent(const DataFileEntry& head, ProjectReader& in) = 0;
  virtual void DataFile(const DataFileEntry& file) = 0;
  virtual void Font(const FontEntry& font) = 0;
  virtual void Timeline(const TimelineEntry& timeline) = 0;
  virtual void Moment(const TimelineMoment& moment) = 0;
  virtual void Object(const ObjectEntry& object) = 0;
  virtual void Event(const ObjectEvent& event) = 0;
  // A code action's fields up to its arguments, `in` standing at its first argument (its
  // code: an int32 length and that many bytes): the consumer reads the code as it needs
  // it and leaves `in` right after it. Unless a consumer does otherwise, the code is read
  // whole as `action.arguments[0]`; otherwise `action.arguments` holds only the arguments
  // after it when Action follows.
  virtual void ActionCode(struct Action& action, ProjectReader& in);
  virtual void Action(const Action& action) = 0;
  // A room's fields up to its creation code, `in` standing at the code: the same as
  // ActionCode, into `room.creation_code` unless a consumer does otherwise. Room follows
  // with every field up to its instances.
  virtual void RoomCreationCode(RoomEntry& room, ProjectReader& in);
  virtual void Room(const RoomEntry& room) = 0;
  // An instance's fields up to its creation code, `in` standing at the code: the same as
  // ActionCode, into `instance.creation_code` unless a consumer does otherwise. Instance
  // follows with every field.
  virtual void InstanceCreationCode(RoomInstance& instance, ProjectReader& in);
  virtual void Instance(const RoomInstance& instance) = 0;
  virtual void Tile(const RoomTile& tile) = 0;
  virtual void Editor(const RoomEditor& editor) = 0;  // a room's last fields

  // 8.x: the block of the entry at `index` (a deleted slot's too; for the game information,
  // index 0) held more than its fields, or its stream was damaged after them. Its fields
  // were handed out as read; the reading goes on with the next block, which the block's
  // stored length locates.
  virtual void DamagedBlock(Section section, std::int32_t index, BlockEnding ending) = 0;
  // The present entry at `index` has been handed out whole.
  virtual void EndEntry(Section section, std::int32_t index) = 0;

  virtual void LastIds(const LastIds& ids) = 0;  // between the rooms and what follows
  virtual void ExtensionPackage(const ListItem& package) = 0;
  // The game information's fields before its text, `in` standing at the text (an int32
  // length and that many bytes): the consumer reads the text as it needs it (into
  // `information.text`, or written elsewhere as it is read), and leaves `in` right after
  // it. Unless a consumer does otherwise, the text is read whole into `information`.
  // GameInformation follows with every field.
  virtual void GameInformationText(struct GameInformation& information, ProjectReader& in);
  virtual void GameInformation(const GameInformation& information) = 0;
  virtual void LibraryCreationCode(const ListItem& code) = 0;
  virtual void RoomOrder(const RoomOrderItem& item) = 0;
  virtual void Node(const TreeNode& node) = 0;

  // The progress bar at `in`'s position in the project file.
  virtual void SetProgress(const ProjectReader& in) = 0;

 protected:
  ~SectionItems() = default;
};

}  // namespace korvane::sections
