#pragma once

// The sections after the backgrounds, as the fixture builder writes them: a description
// in the section readers' own structs (extract/sections/section_entries.h), reassembled
// (a path with its points, an object with its events and their actions, a room with its
// instances, tiles and editor state), so that a project read back compares equal to the
// description it was built from. `Project::sections` puts them after the backgrounds in
// the layout of the project's version (5.x; 600 and 701, encoded with the rest of a 701
// file; 8.x, every entry and the game information in a compressed block of its own).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sections/section_entries.h"

namespace korvane::fixture {

struct PathItem {
  sections::PathEntry path;
  std::vector<sections::PathPoint> points;
  bool operator==(const PathItem&) const = default;
};

// A data file with its content, written as one zlib block when `file.stored`.
struct DataFileItem {
  sections::DataFileEntry file;
  std::string content;
  bool operator==(const DataFileItem&) const = default;
};

struct MomentItem {
  sections::TimelineMoment moment;
  std::vector<sections::Action> actions;
  bool operator==(const MomentItem&) const = default;
};

// A time line with its moments; timeline.moments is written as the count.
struct TimelineItem {
  sections::TimelineEntry timeline;
  std::vector<MomentItem> moments;
  bool operator==(const TimelineItem&) const = default;
};

struct EventItem {
  sections::ObjectEvent event;
  std::vector<sections::Action> actions;
  bool operator==(const EventItem&) const = default;
};

// An object's events are written by type, 0 to last_event_type, each type's in the order
// given here; give them in that order, with no type beyond last_event_type.
struct ObjectItem {
  sections::ObjectEntry object;
  std::vector<EventItem> events;
  bool operator==(const ObjectItem&) const = default;
};

struct RoomItem {
  sections::RoomEntry room;  // its entry_version says which optional fields are written
  std::vector<sections::RoomInstance> instances;
  std::vector<sections::RoomTile> tiles;
  sections::RoomEditor editor;
  bool operator==(const RoomItem&) const = default;
};

// Faults written into the sections, each named by the key of the field or block it
// changes: "script[0].code", "path[1].points", "object[1].event[2].actions",
// "object[1].event[2].action[0].code", "object[1].event[2].version" (its action list's),
// "room[0].instances", "room[0].instance[1].creation_code", "tree.node[4].name",
// "tree.node[0].children", "game_information.text", "extension_package[0]",
// "library_creation_code[1]"; section versions as "paths", "rooms", "room_order", ... and
// their counts as "paths.count", "room_order.count", ...; entry versions as "path[0]",
// "room[0]", "object[1].event[2].action[0]", ...; blocks (8.x) as "path[0]",
// "game_information".
struct SectionFaults {
  std::map<std::string, std::int32_t> declared;  // a length, count or version written instead
  std::map<std::string, std::string> block_tails;  // bytes inflated after a block's fields
  std::set<std::string> wrong_checksums;  // blocks whose Adler-32 does not match
  std::set<std::string> no_checksums;     // blocks whose stream stops before its Adler-32
  bool operator==(const SectionFaults&) const = default;
};

struct ProjectSections {
  // A slot is an entry, or nullopt for a deleted one.
  std::vector<std::optional<PathItem>> paths;
  std::vector<std::optional<sections::ScriptEntry>> scripts;
  std::vector<std::optional<DataFileItem>> data_files;    // 5.x
  std::vector<std::optional<sections::FontEntry>> fonts;  // 6.x to 8.x
  std::vector<std::optional<TimelineItem>> timelines;
  std::vector<std::optional<ObjectItem>> objects;
  std::vector<std::optional<RoomItem>> rooms;
  sections::LastIds last_ids;
  // 701, 8.x: no known file holds an include file, so a present one is written as its
  // name only (the readers refuse it).
  std::vector<std::optional<std::string>> include_files;
  std::vector<sections::ListItem> extension_packages;          // 701, 8.x
  sections::GameInformation game_information;  // its section_version is written
  std::vector<sections::ListItem> library_creation_code;
  std::vector<sections::RoomOrderItem> room_order;
  std::vector<sections::TreeNode> tree;  // depth first, as the readers hand them out
  SectionFaults faults;
  bool operator==(const ProjectSections&) const = default;
};

// The sections of a small game with every section filled with real values (a path with
// points, scripts, a font, a time line, objects with events of many types and their
// actions, a room with backgrounds, views, instances, tiles where the version has them,
// the game information, a resource tree with a group), a deleted slot in several sections,
// 5.3's data files, moments with actions in every version, and exactly the fields `version`
// stores.
ProjectSections CompleteSections(std::int32_t version);

}  // namespace korvane::fixture
