#include "everything/section_output.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "everything/text_content.h"
#include "sections/event_names.h"
#include "common/texts.h"
#include "common/stop_request.h"
#include "common/walk_failure.h"

namespace korvane {

using sections::Section;
using Json = JsonStream::Json;

namespace {

// A JSON file's text when the output keeps no scratch files (an output of tests): held in
// memory up to the 16 MiB any run may hold besides the file, then refused as too large.
class MemorySink final : public FileSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (text.size() + count > kLargest) return false;
    text.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  static constexpr std::size_t kLargest = std::size_t{16} << 20;
  std::string text;
};

template <typename T>
Json Optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json Changed(const std::optional<double>& changed) { return Optional(changed); }

}  // namespace

// A JSON document written as its entry is read: into a scratch file of the output (counted
// against the run's write budget), or where there is none into memory, and stored whole
// under its name when the entry ends.
class SectionOutput::JsonFile {
 public:
  JsonFile(ResourceOutput& output, Subfolder folder) {
    WriteResult failure;
    scratch_ = output.OpenScratch(folder, failure);
    if (scratch_) {
      json_ = std::make_unique<JsonStream>(*scratch_);
    } else {
      json_ = std::make_unique<JsonStream>(memory_);
    }
  }

  JsonStream& json() { return *json_; }

  void Store(ItemStore& store, Subfolder folder, const FileName& name, const std::string& line) {
    json_->Close();  // the document
    if (!json_->Finish()) {
      const WriteResult failure =
          scratch_ ? scratch_->failure() : WriteResult{WriteFailure::TooLarge, EFBIG};
      store.StoreContent(FailedContent(), folder, name, line, failure);
      return;
    }
    if (scratch_) {
      const off_t size = ::lseek(scratch_->fd(), 0, SEEK_CUR);
      store.StoreContent(ScratchCopy(scratch_->fd(), size < 0 ? 0 : static_cast<std::uint64_t>(size)),
                         folder, name, line);
    } else {
      store.StoreContent(BytesContent(memory_.text), folder, name, line);
    }
  }

 private:
  // Stands for a file whose text could not be made: nothing is written.
  class FailedContent final : public FileContent {
   public:
    Form form() const override { return Form::Raw; }
    std::span<const std::uint8_t> source() const override { return {}; }
    Produced Produce(FileSink&) const override { return Produced::WriteFailed; }
  };

  std::unique_ptr<ScratchFile> scratch_;
  MemorySink memory_;
  std::unique_ptr<JsonStream> json_;
};

SectionOutput::SectionOutput(ItemStore& store, ResourceOutput& output, WalkObserver* observer,
                             std::int32_t version)
    : store_(store),
      output_(output),
      observer_(observer),
      version_(version),
      encoding_(NameEncodingOf(version)),
      object_names_(output, Subfolder::Objects) {}

SectionOutput::~SectionOutput() = default;

void SectionOutput::DrawRooms(const KeptImages& kept, std::uint64_t largest) {
  // All rooms together draw at most 64 Mi pixels and about 16 more for every byte of the
  // file (`largest`, the run's write budget, is about 1,000 times the file): drawing costs
  // time in proportion to the file, a few seconds at most beyond that, and every room of a
  // project of the research corpus fits.
  constexpr std::uint64_t kPixelsForAnyProject = std::uint64_t{64} << 20;
  const std::uint64_t allowance = kPixelsForAnyProject + largest / 64;
  picture_ = std::make_unique<RoomPicture>(kept, output_, allowance);
  // The images of the maps the same, apart.
  maps_ = std::make_unique<TiledMaps>(kept, output_, *picture_, allowance);
}

void SectionOutput::BeginSection(Section section, std::int32_t /*count*/) {
  section_ = section;
  switch (section) {
    case Section::Paths: store_.Heading(texts::kHeadingPaths); break;
    case Section::Scripts: store_.Heading(texts::kHeadingScripts); break;
    case Section::DataFiles: store_.Heading(texts::kHeadingDataFiles); break;
    case Section::Fonts: store_.Heading(texts::kHeadingFonts); break;
    case Section::Timelines: store_.Heading(texts::kHeadingTimelines); break;
    case Section::Objects: store_.Heading(texts::kHeadingObjects); break;
    case Section::Rooms: store_.Heading(texts::kHeadingRooms); break;
    case Section::ExtensionPackages:
      EnsureProjectJson();
      project_json_->json().OpenArray("extension_packages");
      project_list_ = 1;
      break;
    case Section::LibraryCreationCode:
      EnsureProjectJson();
      project_json_->json().OpenArray("library_creation_code");
      project_list_ = 2;
      break;
    case Section::RoomOrder:
      EnsureProjectJson();
      project_json_->json().OpenArray("room_order");
      project_list_ = 3;
      break;
    case Section::ResourceTree: {
      tree_json_ = std::make_unique<JsonFile>(output_, Subfolder::Project);
      JsonStream& json = tree_json_->json();
      json.OpenObject();
      json.Put("$schema", kSchemaId);
      json.Put("kind", "resource_tree");
      json.Put("format_version", version_);
      json.OpenArray("nodes");
      break;
    }
    default: break;
  }
}

void SectionOutput::EndSection(Section section) {
  switch (section) {
    case Section::ExtensionPackages:
    case Section::LibraryCreationCode:
      project_json_->json().Close();
      project_list_ = 0;
      break;
    case Section::RoomOrder:
      project_json_->json().Close();
      project_list_ = 0;
      if (observer_) observer_->SectionFileExpected("project", "");
      project_json_->Store(store_, Subfolder::Project, {texts::kFileProjectLists},
                           texts::kLineProjectLists);
      project_json_.reset();
      break;
    case Section::Rooms:
      FinishMaps();
      break;
    case Section::ResourceTree:
      tree_json_->json().Close();  // nodes
      if (observer_) observer_->SectionFileExpected("resource_tree", "");
      tree_json_->Store(store_, Subfolder::Project, {texts::kFileResourceTree},
                        texts::kLineResourceTree);
      tree_json_.reset();
      break;
    default: break;
  }
}

void SectionOutput::FinishMaps() {
  if (!maps_) return;
  // Once: after the rooms, or after a cut inside them, never both.
  const std::unique_ptr<TiledMaps> maps = std::move(maps_);
  maps->Finish(store_, observer_);
}

void SectionOutput::FinishRoomsCutShort() {
  if (section_ != Section::Rooms) return;
  try {
    FinishMaps();
  } catch (...) {
  }
}

void SectionOutput::Begin(NameKind kind, const sections::EntryName& entry) {
  name_ = entry.name;
  fragment_ = store_.ClaimEntry(kind, entry.name);
}

void SectionOutput::EntryHead(const sections::EntryName& entry) {
  JsonStream& json = entry_json_->json();
  json.Put("$schema", kSchemaId);
  json.Put("kind", entry_kind_);
  json.Put("format_version", version_);
  json.PutText("name", entry.name, encoding_);
  json.Put("index", entry.index);
  json.Put("changed", Changed(entry.changed));
}

void SectionOutput::OpenEntryJson(Subfolder folder, const char* kind,
                                  const sections::EntryName& entry) {
  entry_kind_ = kind;
  entry_folder_ = folder;
  entry_json_ = std::make_unique<JsonFile>(output_, folder);
  entry_json_->json().OpenObject();
  EntryHead(entry);
  in_list_ = false;
  in_event_ = false;
  in_moment_ = false;
  room_list_ = 0;
}

void SectionOutput::StoreEntryJson(const std::string& line) {
  if (!entry_json_) return;
  if (observer_) observer_->SectionFileExpected(entry_kind_, name_);
  entry_json_->Store(store_, entry_folder_, {fragment_, ".json"}, line);
  entry_json_.reset();
}

void SectionOutput::StoreCode(std::string_view code, Subfolder folder, const char* what,
                              const std::string& stem, const std::string& line) {
  if (observer_) observer_->SectionFileExpected(what, name_);
  store_.StoreContent(CodeContent(code, encoding_), folder, {stem, ".gml"}, line);
}

void SectionOutput::StoreCode(StreamSource& code, Subfolder folder, const char* what,
                              const std::string& stem, const std::string& line) {
  if (observer_) observer_->SectionFileExpected(what, name_);
  store_.StoreContent(CodeContent(code, encoding_), code, folder, {stem, ".gml"}, line);
}

std::string SectionOutput::StoreCodeFile(NameKind kind, const std::string& suffix,
                                         std::string_view code, Subfolder folder,
                                         const char* what, const std::string& line) {
  const std::string claimed = store_.ClaimSafe(kind, fragment_ + "--" + suffix);
  StoreCode(code, folder, what, claimed, line);
  return claimed + ".gml";
}

bool SectionOutput::HeldWhole(ProjectReader& in, std::int32_t length, std::string& code) {
  if (static_cast<std::size_t>(length) > kJsonCodeBytes) return false;
  code.resize(static_cast<std::size_t>(length));
  in.Read(reinterpret_cast<std::uint8_t*>(code.data()), code.size());
  return true;
}

std::string SectionOutput::StreamCodeFile(NameKind kind, const std::string& suffix,
                                          ProjectReader& in, std::int32_t length,
                                          Subfolder folder, const char* what,
                                          const std::string& line, std::size_t keep_most,
                                          std::string& kept, bool& cut) {
  const std::string claimed = store_.ClaimSafe(kind, fragment_ + "--" + suffix);
  JsonStream& json = entry_json_->json();
  DecodingTap copy(encoding_, [&](std::string_view text) { json.AppendText(text); },
                   kJsonCodeBytes, keep_most);
  StreamSource code(in, length);
  code.set_copy(&copy);
  StoreCode(code, folder, what, claimed, line);
  copy.Finish();
  kept = copy.kept();
  cut = copy.cut();
  return claimed + ".gml";
}

// --- Paths ---------------------------------------------------------------------------------

void SectionOutput::Path(const sections::PathEntry& path) {
  Begin(NameKind::Path, path.entry);
  OpenEntryJson(Subfolder::Paths, "path", path.entry);
  JsonStream& json = entry_json_->json();
  json.Put("connection", path.connection);
  json.Put("closed", path.closed);
  json.Put("precision", path.precision);
  json.Put("room", path.room);
  json.Put("snap_x", path.snap_x);
  json.Put("snap_y", path.snap_y);
  json.OpenArray("points");
  in_list_ = true;
}

void SectionOutput::PathPoint(const sections::PathPoint& point) {
  entry_json_->json().Put(
      Json{{"index", point.index}, {"x", point.x}, {"y", point.y}, {"speed", point.speed}});
}

// --- Scripts, fonts, time lines ------------------------------------------------------------

void SectionOutput::Script(const sections::ScriptEntry& script) {
  Begin(NameKind::Script, script.entry);
  StoreCode(script.code, Subfolder::Scripts, "script", fragment_,
            " " + ItemStore::Shown(fragment_));
}

void SectionOutput::ScriptContent(const sections::ScriptEntry& head, ProjectReader& in) {
  // The length is checked as a whole read of the code would check it, before anything of
  // the script is claimed or written.
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, sections::kScriptCode);
  Begin(NameKind::Script, head.entry);
  StreamSource code(in, length);
  StoreCode(code, Subfolder::Scripts, "script", fragment_, " " + ItemStore::Shown(fragment_));
}

// --- Data files ------------------------------------------------------------------------

namespace {

// The name a data file is written under: its own file name made safe, a leading dot made
// '_' (no hidden file, and never "." or ".."), and `fallback` (the entry's fragment) when
// it has none.
std::string DataFileName(const std::string& file_name, const std::string& fallback) {
  std::string safe = SafeFileName(std::string_view(file_name));
  if (safe.empty()) return fallback;
  if (safe.front() == '.') safe.front() = '_';
  return safe;
}

// "notes.txt" as "notes" and ".txt"; a name without a dot after its first byte has no
// extension.
std::pair<std::string, std::string> StemAndExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

void SectionOutput::DataFileContent(const sections::DataFileEntry& head, ProjectReader& in) {
  name_ = head.entry.name;
  fragment_ = store_.ClaimFile(NameKind::DataFile, SafeFileName(std::string_view(head.entry.name)),
                               ".json");
  store_.Line(" " + ItemStore::Shown(fragment_));
  data_file_.clear();
  if (!head.stored) {
    store_.Line(texts::kLineDataFileNotStored);
    return;
  }
  auto [stem, extension] = StemAndExtension(DataFileName(head.file_name, fragment_));
  stem = store_.ClaimFile(NameKind::DataFile, std::move(stem), extension);
  data_file_ = stem + extension;
  in.ReadBlock(block_);
  if (observer_) observer_->SectionFileExpected("data_file_content", name_);
  store_.StoreZlib(block_, Subfolder::DataFiles, {stem, extension},
                   "   " + ItemStore::Shown(data_file_));
}

void SectionOutput::DataFile(const sections::DataFileEntry& file) {
  OpenEntryJson(Subfolder::DataFiles, "data_file", file.entry);
  JsonStream& json = entry_json_->json();
  json.PutText("file_name", file.file_name, encoding_);
  json.Put("stored", file.stored);
  json.Put("file", data_file_.empty() ? Json(nullptr) : Json(data_file_));
  json.Put("export", file.export_mode);
  json.Put("flags", Json::array({file.flags[0], file.flags[1], file.flags[2]}));
}

void SectionOutput::Font(const sections::FontEntry& font) {
  Begin(NameKind::Font, font.entry);
  OpenEntryJson(Subfolder::Fonts, "font", font.entry);
  JsonStream& json = entry_json_->json();
  json.PutText("font", font.font, encoding_);
  json.Put("size", font.size);
  json.Put("bold", font.bold);
  json.Put("italic", font.italic);
  json.Put("first", font.first);
  json.Put("first_character", font.FirstCharacter());
  json.Put("last", font.last);
}

void SectionOutput::Timeline(const sections::TimelineEntry& timeline) {
  Begin(NameKind::Timeline, timeline.entry);
  store_.Line(" " + ItemStore::Shown(fragment_));
  OpenEntryJson(Subfolder::Timelines, "timeline", timeline.entry);
  entry_json_->json().OpenArray("moments");
  in_list_ = true;
}

void SectionOutput::CloseMoment() {
  if (!in_moment_) return;
  JsonStream& json = entry_json_->json();
  json.Close();  // actions
  json.Close();  // the moment
  in_moment_ = false;
}

void SectionOutput::Moment(const sections::TimelineMoment& moment) {
  CloseMoment();
  moment_position_ = moment.position;
  JsonStream& json = entry_json_->json();
  json.OpenObject();
  json.Put("index", moment.index);
  json.Put("position", moment.position);
  json.OpenArray("actions");
  in_moment_ = true;
}

// --- Objects -------------------------------------------------------------------------------

void SectionOutput::Object(const sections::ObjectEntry& object) {
  Begin(NameKind::Object, object.entry);
  object_names_.Keep(object.entry.index,
                     Text(object.entry.name.substr(0, kLongestObjectName)));
  store_.Line(" " + ItemStore::Shown(fragment_));
  if (picture_) picture_->Object(object);
  OpenEntryJson(Subfolder::Objects, "object", object.entry);
  JsonStream& json = entry_json_->json();
  json.Put("sprite", object.sprite);
  json.Put("solid", object.solid);
  json.Put("visible", object.visible);
  json.Put("depth", object.depth);
  json.Put("persistent", object.persistent);
  json.Put("parent", object.parent);
  json.Put("mask", object.mask);
  json.Put("last_event_type", object.last_event_type);
  json.OpenArray("events");
  in_list_ = true;
}

void SectionOutput::CloseEvent() {
  if (!in_event_) return;
  JsonStream& json = entry_json_->json();
  json.Close();  // actions
  json.Close();  // the event
  in_event_ = false;
}

std::optional<std::string_view> SectionOutput::ObjectName(std::int32_t index) {
  if (index < 0) return std::nullopt;
  if (!object_names_.Has(index) && read_again_ && !names_read_ahead_) {
    // An object later in the file (or none): every object's name, read once.
    names_read_ahead_ = true;
    ReadObjectNamesAhead(read_again_, stop_, [&](std::int32_t at, std::string_view name) {
      if (!object_names_.Has(at) && !name.empty()) object_names_.Keep(at, Text(std::string(name)));
    });
  }
  std::optional<std::string> name = object_names_.Get(index);
  if (!name) return std::nullopt;
  partner_ = std::move(*name);
  return partner_;
}

void SectionOutput::Event(const sections::ObjectEvent& event) {
  CloseEvent();
  std::optional<std::string_view> other;
  if (event.type == sections::kCollisionEvent) other = ObjectName(event.number);
  event_name_ = sections::EventName(event.type, event.number, other);
  JsonStream& json = entry_json_->json();
  json.OpenObject();
  json.Put("type", event.type);
  json.Put("number", event.number);
  json.Put("name", event_name_);
  json.OpenArray("actions");
  in_event_ = true;
}

namespace {

// The fields of an action before its arguments.
void ActionHead(JsonStream& json, const sections::Action& action, NameEncoding encoding) {
  json.OpenObject();
  json.Put("index", action.index);
  json.Put("library", action.library);
  json.Put("action", action.action);
  json.Put("kind", action.kind);
  json.Put("may_be_relative", action.may_be_relative);
  json.Put("question", action.question);
  json.Put("applies_to_shown", action.applies_to_shown);
  json.Put("execution", action.execution);
  json.PutText("function", action.function, encoding);
  json.PutText("code", action.code, encoding);
  json.Put("argument_count", action.argument_count);
  json.Put("argument_kinds", action.argument_kinds);
  json.Put("applies_to", action.applies_to);
  json.Put("relative", action.relative);
  json.OpenArray("arguments");
}

}  // namespace

SectionOutput::CodePlace SectionOutput::ActionCodePlace() const {
  if (section_ == Section::Timelines) {
    const std::string step = std::to_string(moment_position_);
    return {NameKind::TimelineCode, "moment_" + step, Subfolder::Timelines, "timeline_code",
            texts::kLineMoment + step};
  }
  return {NameKind::ObjectCode, SafeFileName(event_name_), Subfolder::Objects, "object_code",
          "   " + event_name_};
}

void SectionOutput::ActionCode(sections::Action& action, ProjectReader& in) {
  // An action of kind 7 ("execute code") holds its code in its first argument: it is
  // written as a .gml file named after the object and the event. Every other action is
  // kept in the object's JSON only.
  // A moment's code action likewise, named after the time line and the moment's step.
  // The length is checked as a whole read of the code would check it, before anything of
  // the action is written.
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, sections::kActionArgument);
  if (HeldWhole(in, length, action.arguments.emplace_back())) return;
  action.arguments.pop_back();
  JsonStream& json = entry_json_->json();
  ActionHead(json, action, encoding_);
  json.OpenText();
  std::string kept;
  const CodePlace place = ActionCodePlace();
  action_code_file_ = StreamCodeFile(place.kind, place.suffix, in, length, place.folder,
                                     place.what, place.line, 0, kept, action_code_cut_);
  json.CloseText();
  action_open_ = true;
}

void SectionOutput::Action(const sections::Action& action) {
  JsonStream& json = entry_json_->json();
  Json code_file = nullptr;
  const bool cut = action_open_ && action_code_cut_;
  if (action_open_) {
    code_file = action_code_file_;
  } else {
    if (action.kind == sections::kCodeActionKind && !action.arguments.empty()) {
      const CodePlace place = ActionCodePlace();
      code_file = StoreCodeFile(place.kind, place.suffix, action.arguments[0], place.folder,
                                place.what, place.line);
    }
    ActionHead(json, action, encoding_);
  }
  action_open_ = false;
  for (const std::string& argument : action.arguments) json.PutText(argument, encoding_);
  json.Close();
  json.Put("negated", action.negated);
  json.Put("code_file", code_file);
  if (cut) json.Put("code_cut", true);
  json.Close();
}

// --- Rooms ---------------------------------------------------------------------------------

void SectionOutput::RoomCreationCode(sections::RoomEntry& room, ProjectReader& in) {
  // The length is checked as a whole read of the code would check it, before anything of
  // the room is written.
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, sections::kRoomCreationCode);
  if (HeldWhole(in, length, room.creation_code)) return;
  Begin(NameKind::Room, room.entry);
  store_.Line(" " + ItemStore::Shown(fragment_));
  OpenEntryJson(Subfolder::Rooms, "room", room.entry);
  RoomHead(room);
  JsonStream& json = entry_json_->json();
  json.OpenText("creation_code");
  // The map is given the code only when its text is short enough to keep, as it keeps its
  // instances' codes; a longer one it names by its file alone.
  std::string kept;
  bool cut = false;
  const std::size_t keep = maps_ ? TiledMaps::kMostCodeBytes + 1 : 0;
  room_code_file_ = StreamCodeFile(NameKind::RoomCode, "kod_utworzenia", in, length,
                                   Subfolder::Rooms, "room_code", texts::kLineRoomCode, keep,
                                   kept, cut);
  room_code_.clear();
  if (maps_ && static_cast<std::size_t>(length) <= TiledMaps::kMostCodeBytes) {
    room_code_ = Text(kept);
    if (room_code_.size() > TiledMaps::kMostCodeBytes) room_code_.clear();
  }
  json.CloseText();
  json.Put("creation_code_file", room_code_file_);
  if (cut) json.Put("creation_code_cut", true);
  room_open_ = true;
}

void SectionOutput::RoomHead(const sections::RoomEntry& room) {
  JsonStream& json = entry_json_->json();
  json.Put("entry_version", room.entry_version);
  json.PutText("caption", room.caption, encoding_);
  json.Put("width", room.width);
  json.Put("height", room.height);
  // The size its picture is drawn at, scaled down when the room is too large to draw whole.
  const auto picture = RoomPicture::SizeFor(room.width, room.height);
  json.Put("picture_scale", picture ? Json(picture->scale) : Json(nullptr));
  json.Put("picture_width", picture ? Json(picture->width) : Json(nullptr));
  json.Put("picture_height", picture ? Json(picture->height) : Json(nullptr));
  json.Put("snap_x", room.snap_x);
  json.Put("snap_y", room.snap_y);
  json.Put("isometric", Optional(room.isometric));
  json.Put("speed", room.speed);
  json.Put("persistent", room.persistent);
  json.Put("colour", room.colour);
  json.Put("draw_colour", room.draw_colour);
}

void SectionOutput::Room(const sections::RoomEntry& room) {
  std::string code_file_name;
  std::string code;
  if (room_open_) {
    code_file_name = std::move(room_code_file_);
    code = std::move(room_code_);
  } else {
    Begin(NameKind::Room, room.entry);
    store_.Line(" " + ItemStore::Shown(fragment_));
    if (!room.creation_code.empty()) {
      code_file_name = StoreCodeFile(NameKind::RoomCode, "kod_utworzenia", room.creation_code,
                                     Subfolder::Rooms, "room_code", texts::kLineRoomCode);
    }
    if (maps_) code = Text(room.creation_code);
    OpenEntryJson(Subfolder::Rooms, "room", room.entry);
    RoomHead(room);
    JsonStream& json = entry_json_->json();
    json.PutText("creation_code", room.creation_code, encoding_);
    json.Put("creation_code_file", code_file_name.empty() ? Json(nullptr) : Json(code_file_name));
  }
  room_open_ = false;
  JsonStream& json = entry_json_->json();
  json.OpenArray("backgrounds");
  for (const sections::RoomBackground& b : room.backgrounds) {
    json.Put(Json{{"visible", b.visible}, {"foreground", b.foreground},
                  {"background", b.background}, {"x", b.x}, {"y", b.y}, {"tile_h", b.tile_h},
                  {"tile_v", b.tile_v}, {"hspeed", b.hspeed}, {"vspeed", b.vspeed},
                  {"stretch", Optional(b.stretch)}});
  }
  json.Close();
  json.Put("views_enabled", room.views_enabled);
  json.OpenArray("views");
  for (const sections::RoomView& v : room.views) {
    json.Put(Json{{"visible", v.visible}, {"x", v.x}, {"y", v.y}, {"w", v.w}, {"h", v.h},
                  {"port_x", v.port_x}, {"port_y", v.port_y}, {"port_w", Optional(v.port_w)},
                  {"port_h", Optional(v.port_h)}, {"hborder", v.hborder},
                  {"vborder", v.vborder}, {"hspeed", v.hspeed}, {"vspeed", v.vspeed},
                  {"follow", v.follow}});
  }
  json.Close();
  json.OpenArray("instances");
  room_list_ = 1;
  if (picture_) picture_->Begin(room);
  if (maps_) maps_->Begin(room, Text(room.caption), std::move(code), code_file_name);
}

namespace {

// The fields of an instance before its creation code.
void InstanceHead(JsonStream& json, const sections::RoomInstance& instance) {
  json.OpenObject();
  json.Put("index", instance.index);
  json.Put("x", instance.x);
  json.Put("y", instance.y);
  json.Put("object", instance.object);
  json.Put("id", instance.id);
}

}  // namespace

void SectionOutput::InstanceCreationCode(sections::RoomInstance& instance, ProjectReader& in) {
  // The length is checked as a whole read of the code would check it, before anything of
  // the instance is written.
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, sections::kInstanceCreationCode);
  if (HeldWhole(in, length, instance.creation_code)) return;
  JsonStream& json = entry_json_->json();
  InstanceHead(json, instance);
  json.OpenText("creation_code");
  instance_code_file_.clear();
  instance_code_.clear();
  instance_code_cut_ = false;
  if (length > 0) {
    // The map is given the code only when it is short enough to keep; its bound counts
    // the code's text, never shorter than its bytes.
    std::string kept;
    const std::size_t keep = maps_ ? TiledMaps::kMostCodeBytes + 1 : 0;
    instance_code_file_ =
        StreamCodeFile(NameKind::RoomCode, "instancja_" + std::to_string(instance.id), in,
                       length, Subfolder::Rooms, "instance_code",
                       texts::kLineInstanceCode + std::to_string(instance.id), keep, kept,
                       instance_code_cut_);
    if (maps_ && static_cast<std::size_t>(length) <= TiledMaps::kMostCodeBytes) {
      instance_code_ = Text(kept);
    }
  }
  json.CloseText();
  instance_open_ = true;
}

void SectionOutput::Instance(const sections::RoomInstance& instance) {
  if (picture_) picture_->Instance(instance);
  std::string code_file_name;
  std::string code;
  if (instance_open_) {
    code_file_name = std::move(instance_code_file_);
    code = std::move(instance_code_);
  } else if (!instance.creation_code.empty()) {
    code_file_name =
        StoreCodeFile(NameKind::RoomCode, "instancja_" + std::to_string(instance.id),
                      instance.creation_code, Subfolder::Rooms, "instance_code",
                      texts::kLineInstanceCode + std::to_string(instance.id));
    code = Text(instance.creation_code);
  }
  if (maps_) {
    maps_->Instance(instance,
                    instance.object >= 0 ? object_names_.Get(instance.object).value_or("") : "",
                    std::move(code), code_file_name);
  }
  JsonStream& json = entry_json_->json();
  const bool cut = instance_open_ && instance_code_cut_;
  if (!instance_open_) {
    InstanceHead(json, instance);
    json.PutText("creation_code", instance.creation_code, encoding_);
  }
  instance_open_ = false;
  json.Put("creation_code_file", code_file_name.empty() ? Json(nullptr) : Json(code_file_name));
  if (cut) json.Put("creation_code_cut", true);
  json.Put("locked", instance.locked);
  json.Close();
}

void SectionOutput::CloseRoomLists() {
  JsonStream& json = entry_json_->json();
  if (room_list_ == 1) {
    json.Close();
    json.OpenArray("tiles");
    room_list_ = 2;
  }
}

void SectionOutput::Tile(const sections::RoomTile& tile) {
  if (picture_) picture_->Tile(tile);
  if (maps_) maps_->Tile(tile);
  CloseRoomLists();
  entry_json_->json().Put(Json{{"index", tile.index}, {"x", tile.x}, {"y", tile.y},
                               {"background", tile.background}, {"tile_x", tile.tile_x},
                               {"tile_y", tile.tile_y}, {"w", tile.w}, {"h", tile.h},
                               {"depth", tile.depth}, {"id", tile.id}, {"locked", tile.locked}});
}

void SectionOutput::Editor(const sections::RoomEditor& editor) {
  CloseRoomLists();
  JsonStream& json = entry_json_->json();
  json.Close();  // tiles
  room_list_ = 0;
  Json e{{"remember", editor.remember},
         {"width", editor.width},
         {"height", editor.height},
         {"show_grid", editor.show_grid},
         {"show_objects", editor.show_objects},
         {"show_tiles", editor.show_tiles},
         {"show_backgrounds", editor.show_backgrounds},
         {"show_foregrounds", editor.show_foregrounds},
         {"show_views", editor.show_views},
         {"delete_underlying_objects", Optional(editor.delete_underlying_objects)},
         {"delete_underlying_tiles", Optional(editor.delete_underlying_tiles)},
         {"tab", Optional(editor.tab)},
         {"scroll_x", Optional(editor.scroll_x)},
         {"scroll_y", Optional(editor.scroll_y)}};
  e["other"] = editor.other ? Json(*editor.other) : Json(nullptr);
  json.Put("editor", e);
}

// --- Entries' ends -------------------------------------------------------------------------

void SectionOutput::DamagedBlock(Section /*section*/, std::int32_t /*index*/,
                                 sections::BlockEnding /*ending*/) {
  store_.Line(texts::kLineBlockNotExact);
}

void SectionOutput::EndEntry(Section section, std::int32_t /*index*/) {
  if (!entry_json_) return;
  JsonStream& json = entry_json_->json();
  switch (section) {
    case Section::Objects:
      CloseEvent();
      json.Close();  // events
      StoreEntryJson(texts::kLineProperties);
      break;
    case Section::Rooms:
      StoreEntryJson(texts::kLineProperties);
      if (picture_) picture_->Store(store_, observer_, name_, fragment_);
      if (maps_) maps_->Store(store_, observer_, name_, fragment_);
      break;
    case Section::Paths:
      json.Close();  // points
      StoreEntryJson(" " + ItemStore::Shown(fragment_));
      break;
    case Section::Timelines:
      CloseMoment();
      json.Close();  // moments
      StoreEntryJson(texts::kLineProperties);
      break;
    case Section::DataFiles: StoreEntryJson(texts::kLineProperties); break;
    default: StoreEntryJson(" " + ItemStore::Shown(fragment_)); break;
  }
}

// --- After the rooms -----------------------------------------------------------------------

void SectionOutput::EnsureProjectJson() {
  if (project_json_) return;
  project_json_ = std::make_unique<JsonFile>(output_, Subfolder::Project);
  JsonStream& json = project_json_->json();
  json.OpenObject();
  json.Put("$schema", kSchemaId);
  json.Put("kind", "project");
  json.Put("format_version", version_);
}

void SectionOutput::LastIds(const sections::LastIds& ids) {
  store_.Heading(texts::kHeadingProject);
  EnsureProjectJson();
  project_json_->json().Put("last_ids", Json{{"instance", ids.instance}, {"tile", ids.tile}});
}

void SectionOutput::ExtensionPackage(const sections::ListItem& package) {
  project_json_->json().PutText(package.text, encoding_);
}

void SectionOutput::GameInformationText(sections::GameInformation& /*information*/,
                                        ProjectReader& in) {
  // The length is checked as a whole read of the text would check it, before its file is
  // begun.
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, sections::kGameInformationText);
  name_.clear();
  if (observer_) observer_->SectionFileExpected("game_information", "");
  StreamSource text(in, length);
  std::string kept;
  PrefixKeepingSource shown(text, kept, observer_ ? kGameInformationKept : 0);
  store_.StoreContent(BytesContent(shown), text, Subfolder::Project,
                      {texts::kFileGameInformation}, texts::kLineGameInformation);
  if (observer_) {
    observer_->GameInformationRead(kept, static_cast<std::int64_t>(kept.size()) == length);
  }
}

void SectionOutput::GameInformation(const sections::GameInformation& g) {
  EnsureProjectJson();
  JsonStream& json = project_json_->json();
  json.OpenObject("game_information");
  json.Put("section_version", g.section_version);
  json.Put("colour", g.colour);
  json.Put("separate_window", g.separate_window);
  if (g.caption) {
    json.PutText("caption", *g.caption, encoding_);
  } else {
    json.Put("caption", nullptr);
  }
  json.Put("left", Optional(g.left));
  json.Put("top", Optional(g.top));
  json.Put("width", Optional(g.width));
  json.Put("height", Optional(g.height));
  json.Put("show_border", Optional(g.show_border));
  json.Put("resizable", Optional(g.resizable));
  json.Put("on_top", Optional(g.on_top));
  json.Put("freeze", Optional(g.freeze));
  json.Put("changed", Changed(g.changed));
  json.Put("text_file", texts::kFileGameInformation);
  json.Close();
}

void SectionOutput::LibraryCreationCode(const sections::ListItem& code) {
  project_json_->json().PutText(code.text, encoding_);
}

void SectionOutput::RoomOrder(const sections::RoomOrderItem& item) {
  project_json_->json().Put(item.room);
}

void SectionOutput::Node(const sections::TreeNode& node) {
  JsonStream& json = tree_json_->json();
  json.OpenObject();
  json.Put("depth", node.depth);
  json.Put("status", node.status);
  json.Put("kind", node.kind);
  json.Put("index", node.index);
  json.PutText("name", node.name, encoding_);
  json.Put("children", node.children);
  json.Close();
}

// Between two entries: where a request to stop ends the walk.
void SectionOutput::SetProgress(const ProjectReader& in) {
  EndIfStopRequested(store_.stop());
  store_.SetProgress(in.Position());
}

}  // namespace korvane
