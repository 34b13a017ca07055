#pragma once

// --everything: what the sections after the backgrounds hold, written into the resource
// folder as the readers hand it out, one entry at a time. Every file goes through the item
// store (named by a claim, logged, counted); a JSON file is written into a scratch file of
// the output as its entry is read and copied into place when the entry ends, so that no
// entry's JSON is ever held whole. docs/everything.schema.json describes the JSON files.
//
//   Skrypty/NAME.gml                     a script, in UTF-8
//   Pliki danych/FILE                    a 5.x data file, under its own file name made safe
//   Pliki danych/NAME.json               its fields ("~2" before the extension for a second)
//   Timeliny/NAME.json                   a time line: its moments and their actions
//   Timeliny/NAME--moment_STEP.gml       the code of a moment's code action
//   Obiekty/NAME.json                    an object: its fields, events and actions
//   Obiekty/NAME--EVENT.gml              the code of an event's code action ("~2" for a second)
//   Pathy/NAME.json, Fonty/NAME.json
//   Roomy/NAME.json                      a room: fields, backgrounds, views, instances, tiles
//   Roomy/NAME--kod_utworzenia.gml       its creation code, when it has any
//   Roomy/NAME--instancja_ID.gml         an instance's creation code, when it has any
//   Roomy/NAME.png                       the room drawn (room_picture.h), with DrawRooms
//   Roomy/NAME.tmx, Roomy/tilesety/...   the room as a Tiled map (tiled_map.h), the same
//   Projekt/informacje_o_grze.rtf        the game information's text
//   Projekt/projekt.json                 last ids, extension packages, the game information's
//                                        settings, library creation code, the room order
//   Projekt/drzewo_zasobow.json          the resource tree, node by node, depth first

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "everything/kept_names.h"
#include "everything/object_names.h"
#include "everything/room_picture.h"
#include "everything/tiled_map.h"
#include "writing/item_store.h"
#include "manifest/json_stream.h"
#include "common/name_text.h"
#include "writing/resource_output.h"
#include "sections/section_items.h"
#include "common/walk_observer.h"

namespace korvane {

class SectionOutput final : public sections::SectionItems {
 public:
  // The schema every JSON file names as its "$schema".
  static constexpr char kSchemaId[] = "urn:korvane:everything:1";
  // The most bytes of the game information's text the observer is shown (the gallery
  // makes its page's text of them): far more than any known project's whole text.
  static constexpr std::size_t kGameInformationKept = std::size_t{4} << 20;

  SectionOutput(ItemStore& store, ResourceOutput& output, WalkObserver* observer,
                std::int32_t version);
  ~SectionOutput();

  // Draws every room from the images of `kept`, and writes it as a Tiled map; `largest` is the run's write budget, by
  // which the pixels all the rooms may have drawn grow.
  void DrawRooms(const KeptImages& kept, std::uint64_t largest);
  // Lets a collision event name an object later in the file: the first such event reads
  // the objects' names ahead with `read_again` (ReadObjectNamesAhead), once.
  void NameObjectsAhead(ReadSectionsAgain read_again, const std::atomic<bool>* stop) {
    read_again_ = std::move(read_again);
    stop_ = stop;
  }

  void BeginSection(sections::Section section, std::int32_t count) override;
  void EndSection(sections::Section section) override;
  // The walk was cut short by the project: when that happened inside the rooms, the
  // tilesets of the maps written so far are written as after the last room. A failure in
  // writing them is not reported past the one that cut the walk.
  void FinishRoomsCutShort();
  void Path(const sections::PathEntry& path) override;
  void PathPoint(const sections::PathPoint& point) override;
  void Script(const sections::ScriptEntry& script) override;
  // The code is written as it is read, never held whole.
  void ScriptContent(const sections::ScriptEntry& head, ProjectReader& in) override;
  void DataFileContent(const sections::DataFileEntry& head, ProjectReader& in) override;
  void DataFile(const sections::DataFileEntry& file) override;
  void Font(const sections::FontEntry& font) override;
  void Timeline(const sections::TimelineEntry& timeline) override;
  void Moment(const sections::TimelineMoment& moment) override;
  void Object(const sections::ObjectEntry& object) override;
  void Event(const sections::ObjectEvent& event) override;
  // The code of a code action and an instance's creation code: one of kJsonCodeBytes or
  // fewer is read whole and handed to Action or Instance (its file is written when the
  // entry's fields after it are read too); a longer one is written into its code file and,
  // its first kJsonCodeBytes, into the JSON as it is read, one read feeding both, never
  // held whole.
  void ActionCode(sections::Action& action, ProjectReader& in) override;
  void Action(const sections::Action& action) override;
  void RoomCreationCode(sections::RoomEntry& room, ProjectReader& in) override;
  void Room(const sections::RoomEntry& room) override;
  void InstanceCreationCode(sections::RoomInstance& instance, ProjectReader& in) override;
  void Instance(const sections::RoomInstance& instance) override;
  void Tile(const sections::RoomTile& tile) override;
  void Editor(const sections::RoomEditor& editor) override;
  void DamagedBlock(sections::Section section, std::int32_t index,
                    sections::BlockEnding ending) override;
  void EndEntry(sections::Section section, std::int32_t index) override;
  void LastIds(const sections::LastIds& ids) override;
  void ExtensionPackage(const sections::ListItem& package) override;
  // The text is written into its file as it is read, never held whole; the observer is
  // shown its first kGameInformationKept bytes.
  void GameInformationText(sections::GameInformation& information, ProjectReader& in) override;
  void GameInformation(const sections::GameInformation& information) override;
  void LibraryCreationCode(const sections::ListItem& code) override;
  void RoomOrder(const sections::RoomOrderItem& item) override;
  void Node(const sections::TreeNode& node) override;
  void SetProgress(const ProjectReader& in) override;

 private:
  class JsonFile;

  std::string Text(const std::string& bytes) const { return DecodeName(bytes, encoding_); }
  // Claims the entry's name for its files in `kind`; the observer hears of it later.
  // The maps' tilesets, written once after the last room's map.
  void FinishMaps();
  void Begin(NameKind kind, const sections::EntryName& entry);
  void OpenEntryJson(Subfolder folder, FileKind kind, const sections::EntryName& entry);
  void EntryHead(const sections::EntryName& entry);
  // Writes the current entry's JSON file (fragment_ + ".json") with `line`.
  void StoreEntryJson(const std::string& line);
  void StoreCode(std::string_view code, Subfolder folder, FileKind what,
                 const std::string& stem, const std::string& line);
  // The same for code read from `code` as its file is made.
  void StoreCode(StreamSource& code, Subfolder folder, FileKind what,
                 const std::string& stem, const std::string& line);
  // Where a code file goes: its kind of name, the suffix after the entry's fragment, its
  // folder, its kind for the observer and its log line.
  struct CodePlace {
    NameKind kind;
    std::string suffix;
    Subfolder folder;
    FileKind what;
    std::string line;
  };
  // A code file of the current entry: claims `fragment_--suffix` among the place's code
  // files, stores the code there and returns the file's name ("....gml").
  std::string StoreCodeFile(const CodePlace& place, std::string_view code);
  // The most bytes of a code the JSON holds beside its code file (decoded): a longer code
  // is cut there, and the JSON says so; no known project's code comes near it.
  static constexpr std::size_t kJsonCodeBytes = std::size_t{1} << 20;
  // The code at `in` (an int32 length and its bytes), its length checked as a whole read
  // would check it (`what` names it): one of kJsonCodeBytes or fewer is read into `code`
  // and nothing is returned; of a longer one, nothing is read and its length is returned.
  static std::optional<std::int32_t> LongCode(ProjectReader& in, const char* what,
                                              std::string& code);
  // A code's file as written, its text as the map is given it ("" for none) and whether
  // the JSON's string of it is cut.
  struct StreamedCode {
    std::string file;
    std::string map_code;
    bool cut;
  };
  // Claims the place's code file and writes the `length` bytes of code read from `in`
  // there and, as they are read, their first kJsonCodeBytes into a JSON string of the
  // entry's open JSON: the member `key` of the open object, or without one an item of the
  // open array. With `for_map` (a room's or an instance's code) the map, if any, is given
  // the code's text when it keeps one that long (TiledMaps::kMostCodeBytes): for a longer
  // one the map holds only its file, as it does past its bound for all its codes.
  StreamedCode StreamCodeFile(const CodePlace& place, ProjectReader& in, std::int32_t length,
                              const char* key, bool for_map);
  CodePlace ActionCodePlace() const;
  static CodePlace RoomCodePlace();
  static CodePlace InstanceCodePlace(std::int32_t id);
  // A room's fields up to its backgrounds into its open JSON; `creation_code(hook, key)`
  // writes those of its creation code.
  template <typename CreationCode>
  void PutRoomFields(const sections::RoomEntry& room, CreationCode creation_code);
  void CloseEvent();
  void CloseMoment();
  // The name of the object at `index` for a collision event, reading the names ahead
  // when it is not known yet; nothing when there is no such object.
  std::optional<std::string_view> ObjectName(std::int32_t index);
  // Closes a room's instances and opens its tiles, once.
  void CloseRoomLists();
  void EnsureProjectJson();

  ItemStore& store_;
  ResourceOutput& output_;
  WalkObserver* observer_;
  std::int32_t version_;
  NameEncoding encoding_;

  sections::Section section_ = sections::Section::Paths;
  std::string name_;      // the current entry's name as stored
  std::string fragment_;  // and as its files are named
  FileKind entry_kind_ = FileKind::Path;
  Subfolder entry_folder_ = Subfolder::Paths;
  std::unique_ptr<JsonFile> entry_json_;  // the current entry's JSON file
  bool in_list_ = false;                  // a list of the entry (points, events, ...) is open
  bool in_event_ = false;
  std::string event_name_;
  int room_list_ = 0;  // 0 none, 1 instances, 2 tiles
  bool in_moment_ = false;
  // The current action's JSON is open up to its arguments after the first (ActionCode),
  // and the name of its code file.
  bool action_open_ = false;
  std::string action_code_file_;
  bool action_code_cut_ = false;
  // The current instance's JSON is open up to its creation code's file (InstanceCreationCode),
  // its code file's name and its code as the map is given it ("" past the map's bound).
  // The same for the current room's JSON, open up to its backgrounds (RoomCreationCode).
  bool room_open_ = false;
  std::string room_code_file_;
  std::string room_code_;
  bool instance_open_ = false;
  bool instance_code_cut_ = false;
  std::string instance_code_file_;
  std::string instance_code_;
  std::int32_t moment_position_ = 0;
  std::string data_file_;  // the current data file's stored file as written; "" for none
  BlockBuffer block_;      // a data file's content as read
  // Object names by index (decoded), as far as read: collision events name the object
  // they concern.
  KeptNames object_names_;
  std::string partner_;  // the name a collision event names, read back
  ReadSectionsAgain read_again_;
  const std::atomic<bool>* stop_ = nullptr;
  bool names_read_ahead_ = false;

  std::unique_ptr<JsonFile> project_json_;  // Projekt/projekt.json
  int project_list_ = 0;  // the list open in it: 1 extension packages, 2 library code, 3 order
  std::unique_ptr<JsonFile> tree_json_;     // Projekt/drzewo_zasobow.json
  std::unique_ptr<RoomPicture> picture_;    // with DrawRooms
  std::unique_ptr<TiledMaps> maps_;         // the same
};

}  // namespace korvane
