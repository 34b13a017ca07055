#pragma once

// What each file the run writes is. An item's file (the loading images, the icon, a sound,
// a subimage, a background) has its place in the project, FilePlace, and its folder by it.
// Every other file has a kind, FileKind, in one row: its folder, the name the manifest lists
// it under (and a section's JSON file names as its "kind") and what the gallery page makes
// of it.
//
// A new kind of file is one enumerator and one row of RowOf: the switches on the kind and
// on the gallery's role have no default, so the compiler names each place that must say
// what the new kind is.

#include <optional>

#include "common/file_output.h"

namespace korvane {

// Where an item's file belongs in the project.
enum class FilePlace { BackBar, FrontBar, LoadingImage, Icon, Sound, Subimage, Background };

constexpr Subfolder FolderOf(FilePlace place) {
  switch (place) {
    case FilePlace::BackBar:
    case FilePlace::FrontBar:
    case FilePlace::LoadingImage: return Subfolder::Loading;
    case FilePlace::Icon: return Subfolder::Icon;
    case FilePlace::Sound: return Subfolder::Sounds;
    case FilePlace::Subimage: return Subfolder::Sprites;
    case FilePlace::Background: return Subfolder::Backgrounds;
  }
  return Subfolder::Loading;  // no such place
}

enum class FileKind {
  Path,
  Script,
  Font,
  Timeline,
  TimelineCode,     // the code of a moment's code action
  Object,
  ObjectCode,       // the code of an event's code action
  Room,
  RoomCode,         // a room's creation code
  InstanceCode,     // an instance's creation code
  RoomPicture,      // the room drawn
  RoomMap,          // the room as a Tiled map
  RoomTileset,      // a map's tileset
  RoomTilesetImage, // an image a tileset's tiles are cut from
  DataFileContent,  // 5.x: a data file as the game carries it
  DataFile,         // 5.x: its JSON file
  GameInformation,  // its text as stored (RTF)
  ProjectLists,     // last ids, extension packages, library code, the room order
  ResourceTree,
  SpriteAnimation,  // a sprite's subimages as one animation
  SpriteStrip,      // a sprite's subimages side by side
  Gallery,          // a page of the gallery, in the resource folder itself
};

// What the gallery page shows a file as.
enum class GalleryRole {
  None,             // not shown
  Script,           // listed with its entry's name
  Room,             // the room's card, named
  DataFile,         // linked with its entry's name
  GameInformation,  // the document beside the text
  RoomPicture,      // in its room's card (matched by its name's stem)
  RoomMap,          // linked in its room's card (the same)
  SpriteAnimation,  // shown for its sprite (the same)
  SpriteStrip,      // below its sprite's picture ("FRAGMENT_stripN.png")
};

struct FileKindRow {
  // Where the file goes; nothing for the resource folder itself.
  std::optional<Subfolder> folder;
  const char* name;  // as the manifest lists it
  GalleryRole gallery;
};

constexpr FileKindRow RowOf(FileKind kind) {
  switch (kind) {
    case FileKind::Path: return {Subfolder::Paths, "path", GalleryRole::None};
    case FileKind::Script: return {Subfolder::Scripts, "script", GalleryRole::Script};
    case FileKind::Font: return {Subfolder::Fonts, "font", GalleryRole::None};
    case FileKind::Timeline: return {Subfolder::Timelines, "timeline", GalleryRole::None};
    case FileKind::TimelineCode: return {Subfolder::Timelines, "timeline_code", GalleryRole::None};
    case FileKind::Object: return {Subfolder::Objects, "object", GalleryRole::None};
    case FileKind::ObjectCode: return {Subfolder::Objects, "object_code", GalleryRole::None};
    case FileKind::Room: return {Subfolder::Rooms, "room", GalleryRole::Room};
    case FileKind::RoomCode: return {Subfolder::Rooms, "room_code", GalleryRole::None};
    case FileKind::InstanceCode: return {Subfolder::Rooms, "instance_code", GalleryRole::None};
    case FileKind::RoomPicture:
      return {Subfolder::Rooms, "room_picture", GalleryRole::RoomPicture};
    case FileKind::RoomMap: return {Subfolder::Rooms, "room_map", GalleryRole::RoomMap};
    case FileKind::RoomTileset:
      return {Subfolder::RoomTilesets, "room_tileset", GalleryRole::None};
    case FileKind::RoomTilesetImage:
      return {Subfolder::RoomTilesets, "room_tileset_image", GalleryRole::None};
    case FileKind::DataFileContent:
      return {Subfolder::DataFiles, "data_file_content", GalleryRole::DataFile};
    case FileKind::DataFile: return {Subfolder::DataFiles, "data_file", GalleryRole::None};
    case FileKind::GameInformation:
      return {Subfolder::Project, "game_information", GalleryRole::GameInformation};
    case FileKind::ProjectLists: return {Subfolder::Project, "project", GalleryRole::None};
    case FileKind::ResourceTree: return {Subfolder::Project, "resource_tree", GalleryRole::None};
    case FileKind::SpriteAnimation:
      return {Subfolder::Sprites, "sprite_animation", GalleryRole::SpriteAnimation};
    case FileKind::SpriteStrip:
      return {Subfolder::Sprites, "sprite_strip", GalleryRole::SpriteStrip};
    case FileKind::Gallery: return {std::nullopt, "gallery", GalleryRole::None};
  }
  return {std::nullopt, "", GalleryRole::None};  // no such kind
}

// Every kind, in the order of the enumeration (for tests that go through the table).
inline constexpr FileKind kLastFileKind = FileKind::Gallery;

constexpr const char* FileKindName(FileKind kind) { return RowOf(kind).name; }

}  // namespace korvane
