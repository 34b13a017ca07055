#pragma once

// The sections after the backgrounds, as plain structs of named fields (docs/project-format.md
// gives each layout, version by version). The readers hand them out one at a time, in file
// order: each struct holds the fields read since the one before it, so that memory holds
// one entry's scalar fields and one string at a time, never a whole section, a whole room or
// a whole object.
//
// A field that a version does not store is an empty std::optional (e.g. a 5.0 room has no
// isometric grid, 5.x views have no port size, only 8.x stores the time of a last change).
// Which layouts store a field, its order in the file and its key in the JSON are declared in
// its row (sections/section_fields.h); a member added here without a row does not compile.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reading/project_reader.h"

namespace korvane::sections {

// The sections after the backgrounds, in the order the later versions store them.
enum class Section {
  Paths,
  Scripts,
  DataFiles,  // 5.x, where later versions have the fonts
  Fonts,
  Timelines,
  Objects,
  Rooms,
  IncludeFiles,       // 701, 8.x
  ExtensionPackages,  // 701, 8.x
  GameInformation,
  LibraryCreationCode,
  RoomOrder,
  ResourceTree,
};

// "paths", "time lines", "resource tree": for messages.
const char* SectionName(Section section);

// The bytes do not follow the layout: a section or entry version the layout does not know,
// or a value it does not allow. A WalkFailure (Layout) at `offset`, the field read last, so
// a walk that meets one stops as it does at a damaged or cut file; the cause names the
// field, the value and what was expected.
inline WalkFailure LayoutFailure(const std::string& what, std::int64_t offset) {
  return {WalkFailureKind::Layout, what, offset};
}

// The file holds a structure that no known file holds, so its layout is not known (an
// include file, a data file or a room tile of 5.0 and 5.1, more argument slots, room
// backgrounds or views than every file stores): it is refused rather than guessed, with a
// WalkFailure (NotEstablished) whose part names it in the log's words ("plik dołączany"),
// which say that Korvane does not read that part yet.
inline WalkFailure NotEstablished(const std::string& structure, std::string part,
                                  std::int64_t offset) {
  return WalkFailure::NotEstablished(structure, std::move(part), offset);
}

// How an 8.x compressed block ended after the fields of its entry were read.
enum class BlockEnding {
  Exact,             // the stream ended exactly after the last field
  BytesLeftOver,     // the stream holds bytes after the last field
  DamagedAfterFields,  // no bytes follow, but the stream is damaged or cut before its end
};

// How every named entry opens.
struct EntryName {
  std::int32_t index = 0;  // the entry's position in its section, deleted slots counted
  std::string name;
  std::optional<double> changed;  // 8.x: time of the last change, days since 1899-12-30
  bool operator==(const EntryName&) const = default;
};

// --- Paths (entry version 530) ---------------------------------------------------------
struct PathEntry {
  EntryName entry;
  std::int32_t connection = 0;  // 1: smooth curve
  bool closed = false;
  std::int32_t precision = 0;
  std::int32_t room = -1;  // room shown behind the path in the editor; -1 none
  std::int32_t snap_x = 0;
  std::int32_t snap_y = 0;
  bool operator==(const PathEntry&) const = default;
};
// One of a path's points, handed out after the path.
struct PathPoint {
  std::int32_t index = 0;
  double x = 0;
  double y = 0;
  double speed = 0;
  bool operator==(const PathPoint&) const = default;
};

// --- Scripts (entry version 400; 8.x 800) -----------------------------------------------
struct ScriptEntry {
  EntryName entry;
  std::string code;
  bool operator==(const ScriptEntry&) const = default;
};

// --- Fonts (entry version 540; 8.x 800) -------------------------------------------------
struct FontEntry {
  EntryName entry;
  std::string font;  // typeface name
  std::int32_t size = 0;  // points
  bool bold = false;
  bool italic = false;
  // Low 16 bits: the first character; the upper bits are stored too (4 in bits 24-31 in
  // some 8.x files, meaning not established) and kept here as read.
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t FirstCharacter() const { return first & 0xFFFF; }
  bool operator==(const FontEntry&) const = default;
};

// --- Data files (5.x: section and entry version 440) -------------------------------------
// A file the game carries inside the project, stored as one zlib block that inflates to
// the file's bytes. Handed out twice: DataFileContent with the fields before the block,
// while the reader stands at the block, then DataFile with every field.
struct DataFileEntry {
  EntryName entry;
  std::string file_name;  // the file's own name, e.g. "breed_info.rtf"
  bool stored = true;     // the content is in the project (a zlib block follows)
  // 0: the game does not write the file out on its own; 2: it writes it out where its bare
  // name finds it (its working folder). Other values are kept as read.
  std::int32_t export_mode = 0;
  // Three flags stored after the export mode, 1 in every known file, so which is which of
  // "overwrite", "free memory" and "remove at the game's end" is not known.
  std::array<bool, 3> flags{};
  bool operator==(const DataFileEntry&) const = default;
};

// --- Time lines (entry version 500) ---------------------------------------------------
struct TimelineEntry {
  EntryName entry;
  std::int32_t moments = 0;
  bool operator==(const TimelineEntry&) const = default;
};
// A moment of the time line handed out before it, then its actions one at a time (in the
// layout of the objects' actions).
struct TimelineMoment {
  std::int32_t index = 0;     // position in the time line's list of moments
  std::int32_t position = 0;  // the step at which it happens
  bool operator==(const TimelineMoment&) const = default;
};

// --- Objects (entry version 430) --------------------------------------------------------
struct ObjectEntry {
  EntryName entry;
  std::int32_t sprite = -1;  // -1 none
  bool solid = false;
  bool visible = true;
  std::int32_t depth = 0;
  bool persistent = false;
  std::int32_t parent = -100;  // -100 none
  std::int32_t mask = -1;      // sprite used as the mask; -1 the sprite itself
  std::int32_t last_event_type = 0;  // event lists follow for types 0 .. last_event_type
  bool operator==(const ObjectEntry&) const = default;
};
// An event of the object handed out before it, then its actions one at a time.
struct ObjectEvent {
  std::int32_t type = 0;    // 0 Create ... 11 Trigger (EventName names it)
  std::int32_t number = 0;  // alarm, key code, collision object, ...
  bool operator==(const ObjectEvent&) const = default;
};

// Argument slots an action stores: 8 in every corpus file (the other writer stores only
// the used ones); more are not established.
inline constexpr std::int32_t kArgumentSlots = 8;

// An action (version 440) of the event, or of the time line's moment, handed out before it.
struct Action {
  std::int32_t index = 0;  // position in its event's action list
  std::int32_t library = 0;  // 1: the built-in actions
  std::int32_t action = 0;   // the action's id in its library (603 execute code, ...)
  std::int32_t kind = 0;     // 0 normal, 1 begin block, ... 7 code
  bool may_be_relative = false;
  bool question = false;  // the action is a condition
  bool applies_to_shown = false;
  std::int32_t execution = 0;  // 0 none, 1 a function (named by `function`), 2 code
  std::string function;
  std::string code;
  std::int32_t argument_count = 0;  // arguments used: the first of the slots
  std::vector<std::int32_t> argument_kinds;  // one per slot
  std::int32_t applies_to = -1;  // -1 self, -2 other, else an object index
  bool relative = false;
  std::vector<std::string> arguments;  // one per slot
  bool negated = false;  // the condition's "not"
  bool operator==(const Action&) const = default;
};

// --- Rooms (entry versions 500 and 520 in 5.x, 541 later) ------------------------------
// Backgrounds and views every room stores: 8 in every corpus file; more are not established.
inline constexpr std::int32_t kRoomBackgrounds = 8;
inline constexpr std::int32_t kRoomViews = 8;

struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  std::int32_t background = -1;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool tile_h = false;
  bool tile_v = false;
  std::int32_t hspeed = 0;
  std::int32_t vspeed = 0;
  std::optional<bool> stretch;  // not in 500
  bool operator==(const RoomBackground&) const = default;
};

struct RoomView {
  bool visible = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::int32_t port_x = 0;
  std::int32_t port_y = 0;
  std::optional<std::int32_t> port_w;  // not in 5.x
  std::optional<std::int32_t> port_h;  // not in 5.x
  std::int32_t hborder = 0;
  std::int32_t vborder = 0;
  std::int32_t hspeed = 0;
  std::int32_t vspeed = 0;
  std::int32_t follow = -1;  // object followed; -1 none
  bool operator==(const RoomView&) const = default;
};

// A room's fields up to its instances; its instances, tiles and editor state follow in
// their own calls.
struct RoomEntry {
  EntryName entry;
  std::int32_t entry_version = 0;  // 500, 520 or 541: says which optional fields there are
  std::string caption;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t snap_x = 0;
  std::int32_t snap_y = 0;
  std::optional<bool> isometric;  // not in 500
  std::int32_t speed = 0;  // steps per second
  bool persistent = false;
  std::int32_t colour = 0;  // 0x00BBGGRR
  bool draw_colour = false;
  std::string creation_code;
  std::vector<RoomBackground> backgrounds;  // at most kRoomBackgrounds
  bool views_enabled = false;
  std::vector<RoomView> views;  // at most kRoomViews
  bool operator==(const RoomEntry&) const = default;
};

struct RoomInstance {
  std::int32_t index = 0;  // position in the room's instance list
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t object = -1;
  std::int32_t id = 0;  // from 100001
  std::string creation_code;
  bool locked = false;
  bool operator==(const RoomInstance&) const = default;
};

struct RoomTile {
  std::int32_t index = 0;  // position in the room's tile list
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t background = -1;
  std::int32_t tile_x = 0;
  std::int32_t tile_y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::int32_t depth = 0;
  std::int32_t id = 0;  // from 10000001
  bool locked = false;
  bool operator==(const RoomTile&) const = default;
};

// 5.x rooms store 11 ints after show_views whose meaning is not established.
inline constexpr std::size_t kRoomEditorOther5 = 11;

// The room editor's state, the room's last fields.
struct RoomEditor {
  bool remember = false;  // with 0 the ints can hold any value
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool show_grid = false;
  bool show_objects = false;
  bool show_tiles = false;
  bool show_backgrounds = false;
  bool show_foregrounds = false;
  bool show_views = false;
  // 541 only:
  std::optional<bool> delete_underlying_objects;
  std::optional<bool> delete_underlying_tiles;
  std::optional<std::int32_t> tab;
  std::optional<std::int32_t> scroll_x;
  std::optional<std::int32_t> scroll_y;
  // 500 and 520 only: the 11 ints not named.
  std::optional<std::array<std::int32_t, kRoomEditorOther5>> other;
  bool operator==(const RoomEditor&) const = default;
};

// --- After the rooms -----------------------------------------------------------------------
struct LastIds {
  std::int32_t instance = 0;
  std::int32_t tile = 0;  // 10000000 when no tile was ever placed
  bool operator==(const LastIds&) const = default;
};

// One string of a list section: an extension package's name, a library's creation code.
struct ListItem {
  std::int32_t index = 0;
  std::string text;
  bool operator==(const ListItem&) const = default;
};

// Game information: 5.x stores only the colour, the window flag and the text; 600 and 701
// the window too; 8.x also the time of its last change.
struct GameInformation {
  std::int32_t section_version = 0;  // 430, 600 or 800
  std::int32_t colour = 0;           // background colour
  bool separate_window = false;
  std::optional<std::string> caption;
  std::optional<std::int32_t> left;  // -1: centred
  std::optional<std::int32_t> top;
  std::optional<std::int32_t> width;
  std::optional<std::int32_t> height;
  std::optional<bool> show_border;
  std::optional<bool> resizable;
  std::optional<bool> on_top;
  std::optional<bool> freeze;
  std::optional<double> changed;
  std::string text;  // RTF
  bool operator==(const GameInformation&) const = default;
};

// A room of the room order: the order in which the game runs them.
struct RoomOrderItem {
  std::int32_t position = 0;
  std::int32_t room = 0;  // room index
  bool operator==(const RoomOrderItem&) const = default;
};

// Node statuses and kinds of the resource tree.
inline constexpr std::int32_t kTreeRoot = 1;
inline constexpr std::int32_t kTreeGroup = 2;
inline constexpr std::int32_t kTreeResource = 3;
inline constexpr std::int32_t kTreeExtensionPackages = 13;

// A node of the resource tree, handed out depth first: its children follow it, each at
// depth + 1.
struct TreeNode {
  std::int32_t depth = 0;  // 0: a root
  std::int32_t status = 0;  // 1 root, 2 group, 3 resource
  std::int32_t kind = 0;    // 1 objects, 2 sprites, 3 sounds, 4 rooms, 6 backgrounds, ...
  std::int32_t index = 0;   // a resource's position in its section
  std::string name;
  std::int32_t children = 0;
  bool operator==(const TreeNode&) const = default;
};

}  // namespace korvane::sections
