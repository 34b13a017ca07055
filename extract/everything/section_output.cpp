#include "everything/section_output.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "everything/section_json.h"
#include "everything/text_content.h"
#include "sections/event_names.h"
#include "common/texts.h"
#include "common/stop_request.h"
#include "common/walk_failure.h"

namespace korvane {

using sections::Section;
using Json = JsonStream::Json;
using section_json::Hook;
using section_json::PutFields;
using section_json::PutObject;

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

// At a special row that opens the entry's list (points, moments, events, actions).
void OpenList(JsonStream& json, const char* key) { json.OpenArray(key); }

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
  // All rooms together draw at most 64 Mi pixels and about 19 more for every byte of the
  // file (`largest`, the run's write budget, is about 1,000 times the file): drawing costs
  // time in proportion to the file, a few seconds at most beyond that, and every room of a
  // project of the research corpus fits. The share of the file was 1/64 of the budget
  // while the painter read the scratch file a row at a time; drawn by spans, a picture
  // drawn and encoded takes at most 1/1.17 of its time (bench/room_painter.cpp: the PNG
  // encoder, on pixels it cannot compress, is most of it), and that share grew by less
  // (64/55, 1.16 times).
  constexpr std::uint64_t kPixelsForAnyProject = std::uint64_t{64} << 20;
  const std::uint64_t allowance = kPixelsForAnyProject + largest / 55;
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
      if (observer_) observer_->SectionFileExpected(FileKind::ProjectLists, "");
      project_json_->Store(store_, Subfolder::Project, {texts::kFileProjectLists},
                           texts::kLineProjectLists);
      project_json_.reset();
      break;
    case Section::Rooms:
      FinishMaps();
      break;
    case Section::ResourceTree:
      tree_json_->json().Close();  // nodes
      if (observer_) observer_->SectionFileExpected(FileKind::ResourceTree, "");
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
  json.Put("kind", FileKindName(entry_kind_));
  json.Put("format_version", version_);
  PutFields(json, entry, encoding_);
}

void SectionOutput::OpenEntryJson(Subfolder folder, FileKind kind,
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

void SectionOutput::StoreCode(std::string_view code, Subfolder folder, FileKind what,
                              const std::string& stem, const std::string& line) {
  if (observer_) observer_->SectionFileExpected(what, name_);
  store_.StoreContent(CodeContent(code, encoding_), folder, {stem, ".gml"}, line);
}

void SectionOutput::StoreCode(StreamSource& code, Subfolder folder, FileKind what,
                              const std::string& stem, const std::string& line) {
  if (observer_) observer_->SectionFileExpected(what, name_);
  store_.StoreContent(CodeContent(code, encoding_), code, folder, {stem, ".gml"}, line);
}

std::string SectionOutput::StoreCodeFile(const CodePlace& place, std::string_view code) {
  const std::string claimed = store_.ClaimSafe(place.kind, fragment_ + "--" + place.suffix);
  StoreCode(code, place.folder, place.what, claimed, place.line);
  return claimed + ".gml";
}

std::optional<std::int32_t> SectionOutput::LongCode(ProjectReader& in, const char* what,
                                                    std::string& code) {
  // The length is checked as a whole read of the code would check it, before anything of
  // its entry is written.
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, what);
  if (static_cast<std::size_t>(length) > kJsonCodeBytes) return length;
  code.resize(static_cast<std::size_t>(length));
  in.Read(reinterpret_cast<std::uint8_t*>(code.data()), code.size());
  return std::nullopt;
}

SectionOutput::StreamedCode SectionOutput::StreamCodeFile(const CodePlace& place,
                                                          ProjectReader& in,
                                                          std::int32_t length, const char* key,
                                                          bool for_map) {
  // The map is given a code only when its text is short enough to keep (its bound counts
  // the code's text, never shorter than its bytes); a longer one it names by its file alone.
  const bool map_keeps = for_map && maps_;
  const std::size_t keep_most = map_keeps ? TiledMaps::kMostCodeBytes + 1 : 0;
  const std::string claimed = store_.ClaimSafe(place.kind, fragment_ + "--" + place.suffix);
  JsonStream& json = entry_json_->json();
  if (key) {
    json.OpenText(key);
  } else {
    json.OpenText();
  }
  DecodingTap copy(encoding_, [&](std::string_view text) { json.AppendText(text); },
                   kJsonCodeBytes, keep_most);
  StreamSource code(in, length);
  code.set_copy(&copy);
  StoreCode(code, place.folder, place.what, claimed, place.line);
  copy.Finish();
  json.CloseText();
  std::string map_code;
  if (map_keeps && static_cast<std::size_t>(length) <= TiledMaps::kMostCodeBytes) {
    map_code = Text(copy.kept());
    if (map_code.size() > TiledMaps::kMostCodeBytes) map_code.clear();
  }
  return {claimed + ".gml", std::move(map_code), copy.cut()};
}

// --- Paths ---------------------------------------------------------------------------------

void SectionOutput::Path(const sections::PathEntry& path) {
  Begin(NameKind::Path, path.entry);
  OpenEntryJson(Subfolder::Paths, FileKind::Path, path.entry);
  JsonStream& json = entry_json_->json();
  PutFields(json, path, encoding_, [&](Hook, const char* key) { OpenList(json, key); });
  in_list_ = true;
}

void SectionOutput::PathPoint(const sections::PathPoint& point) {
  PutObject(entry_json_->json(), point, encoding_);
}

// --- Scripts, fonts, time lines ------------------------------------------------------------

void SectionOutput::Script(const sections::ScriptEntry& script) {
  Begin(NameKind::Script, script.entry);
  StoreCode(script.code, Subfolder::Scripts, FileKind::Script, fragment_,
            " " + ItemStore::Shown(fragment_));
}

void SectionOutput::ScriptContent(const sections::ScriptEntry& head, ProjectReader& in) {
  // The length is checked as a whole read of the code would check it, before anything of
  // the script is claimed or written.
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, sections::kScriptCode);
  Begin(NameKind::Script, head.entry);
  StreamSource code(in, length);
  StoreCode(code, Subfolder::Scripts, FileKind::Script, fragment_, " " + ItemStore::Shown(fragment_));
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
  const std::int32_t length = in.ReadLength();
  store_.BeforeZlibBlock(length);
  in.ReadBlockOfLength(block_, length);
  if (observer_) observer_->SectionFileExpected(FileKind::DataFileContent, name_);
  store_.StoreZlib(block_, Subfolder::DataFiles, {stem, extension},
                   "   " + ItemStore::Shown(data_file_));
}

void SectionOutput::DataFile(const sections::DataFileEntry& file) {
  OpenEntryJson(Subfolder::DataFiles, FileKind::DataFile, file.entry);
  JsonStream& json = entry_json_->json();
  PutFields(json, file, encoding_, [&](Hook, const char* key) {
    json.Put(key, data_file_.empty() ? Json(nullptr) : Json(data_file_));
  });
}

void SectionOutput::Font(const sections::FontEntry& font) {
  Begin(NameKind::Font, font.entry);
  OpenEntryJson(Subfolder::Fonts, FileKind::Font, font.entry);
  PutFields(entry_json_->json(), font, encoding_);
}

void SectionOutput::Timeline(const sections::TimelineEntry& timeline) {
  Begin(NameKind::Timeline, timeline.entry);
  store_.Line(" " + ItemStore::Shown(fragment_));
  OpenEntryJson(Subfolder::Timelines, FileKind::Timeline, timeline.entry);
  JsonStream& json = entry_json_->json();
  PutFields(json, timeline, encoding_, [&](Hook, const char* key) { OpenList(json, key); });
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
  PutFields(json, moment, encoding_, [&](Hook, const char* key) { OpenList(json, key); });
  in_moment_ = true;
}

// --- Objects -------------------------------------------------------------------------------

void SectionOutput::Object(const sections::ObjectEntry& object) {
  Begin(NameKind::Object, object.entry);
  object_names_.Keep(object.entry.index,
                     Text(object.entry.name.substr(0, kLongestObjectName)));
  store_.Line(" " + ItemStore::Shown(fragment_));
  if (picture_) picture_->Object(object);
  OpenEntryJson(Subfolder::Objects, FileKind::Object, object.entry);
  JsonStream& json = entry_json_->json();
  PutFields(json, object, encoding_, [&](Hook, const char* key) { OpenList(json, key); });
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
  PutFields(json, event, encoding_, [&](Hook hook, const char* key) {
    if (hook == Hook::EventName) {
      json.Put(key, event_name_);
    } else {
      OpenList(json, key);
    }
  });
  in_event_ = true;
}

namespace {

// The fields of an action before its arguments.
void ActionHead(JsonStream& json, const sections::Action& action, NameEncoding encoding) {
  json.OpenObject();
  PutFields(
      json, action, encoding,
      [&](Hook hook, const char* key) {
        if (hook == Hook::ArgumentKinds) {
          json.Put(key, action.argument_kinds);
        } else {
          OpenList(json, key);  // the arguments
        }
      },
      Hook::Start, Hook::Arguments);
}

}  // namespace

SectionOutput::CodePlace SectionOutput::ActionCodePlace() const {
  if (section_ == Section::Timelines) {
    const std::string step = std::to_string(moment_position_);
    return {NameKind::TimelineCode, "moment_" + step, Subfolder::Timelines, FileKind::TimelineCode,
            texts::kLineMoment + step};
  }
  return {NameKind::ObjectCode, SafeFileName(event_name_), Subfolder::Objects, FileKind::ObjectCode,
          "   " + event_name_};
}

SectionOutput::CodePlace SectionOutput::RoomCodePlace() {
  return {NameKind::RoomCode, "kod_utworzenia", Subfolder::Rooms, FileKind::RoomCode,
          texts::kLineRoomCode};
}

SectionOutput::CodePlace SectionOutput::InstanceCodePlace(std::int32_t id) {
  const std::string shown = std::to_string(id);
  return {NameKind::RoomCode, "instancja_" + shown, Subfolder::Rooms, FileKind::InstanceCode,
          texts::kLineInstanceCode + shown};
}

void SectionOutput::ActionCode(sections::Action& action, ProjectReader& in) {
  // An action of kind 7 ("execute code") holds its code in its first argument: it is
  // written as a .gml file named after the object and the event. Every other action is
  // kept in the object's JSON only.
  // A moment's code action likewise, named after the time line and the moment's step.
  const std::optional<std::int32_t> length =
      LongCode(in, sections::kActionArgument, action.arguments.emplace_back());
  if (!length) return;
  action.arguments.pop_back();
  ActionHead(entry_json_->json(), action, encoding_);
  StreamedCode code = StreamCodeFile(ActionCodePlace(), in, *length, nullptr, false);
  action_code_file_ = std::move(code.file);
  action_code_cut_ = code.cut;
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
      code_file = StoreCodeFile(ActionCodePlace(), action.arguments[0]);
    }
    ActionHead(json, action, encoding_);
  }
  action_open_ = false;
  for (const std::string& argument : action.arguments) json.PutText(argument, encoding_);
  json.Close();
  PutFields(
      json, action, encoding_,
      [&](Hook hook, const char* key) {
        if (hook == Hook::CodeFile) json.Put(key, code_file);
        if (hook == Hook::CodeCut && cut) json.Put(key, true);
      },
      Hook::Arguments);
  json.Close();
}

// --- Rooms ---------------------------------------------------------------------------------

void SectionOutput::RoomCreationCode(sections::RoomEntry& room, ProjectReader& in) {
  const std::optional<std::int32_t> length =
      LongCode(in, sections::kRoomCreationCode, room.creation_code);
  if (!length) return;
  Begin(NameKind::Room, room.entry);
  store_.Line(" " + ItemStore::Shown(fragment_));
  OpenEntryJson(Subfolder::Rooms, FileKind::Room, room.entry);
  JsonStream& json = entry_json_->json();
  bool cut = false;
  PutRoomFields(room, [&](Hook hook, const char* key) {
    if (hook == Hook::CreationCode) {
      StreamedCode code = StreamCodeFile(RoomCodePlace(), in, *length, key, true);
      room_code_file_ = std::move(code.file);
      room_code_ = std::move(code.map_code);
      cut = code.cut;
    } else if (hook == Hook::CreationCodeFile) {
      json.Put(key, room_code_file_);
    } else if (hook == Hook::CreationCodeCut && cut) {
      json.Put(key, true);
    }
  });
  room_open_ = true;
}

template <typename CreationCode>
void SectionOutput::PutRoomFields(const sections::RoomEntry& room, CreationCode creation_code) {
  JsonStream& json = entry_json_->json();
  // The size its picture is drawn at, scaled down when the room is too large to draw whole.
  const auto picture = RoomPicture::SizeFor(room.width, room.height);
  PutFields(
      json, room, encoding_,
      [&](Hook hook, const char* key) {
        switch (hook) {
          case Hook::PictureScale: json.Put(key, picture ? Json(picture->scale) : Json(nullptr)); break;
          case Hook::PictureWidth: json.Put(key, picture ? Json(picture->width) : Json(nullptr)); break;
          case Hook::PictureHeight: json.Put(key, picture ? Json(picture->height) : Json(nullptr)); break;
          default: creation_code(hook, key); break;
        }
      },
      Hook::Start, Hook::CreationCodeCut);
}

void SectionOutput::Room(const sections::RoomEntry& room) {
  std::string code_file_name;
  std::string code;
  if (room_open_) {
    code_file_name = std::move(room_code_file_);
    code = std::move(room_code_);
  } else {
    // Claimed and logged before its code file, which is named after it.
    Begin(NameKind::Room, room.entry);
    store_.Line(" " + ItemStore::Shown(fragment_));
    if (!room.creation_code.empty()) {
      code_file_name = StoreCodeFile(RoomCodePlace(), room.creation_code);
    }
    if (maps_) code = Text(room.creation_code);
    OpenEntryJson(Subfolder::Rooms, FileKind::Room, room.entry);
    JsonStream& json = entry_json_->json();
    PutRoomFields(room, [&](Hook hook, const char* key) {
      if (hook == Hook::CreationCode) json.PutText(key, room.creation_code, encoding_);
      if (hook == Hook::CreationCodeFile) {
        json.Put(key, code_file_name.empty() ? Json(nullptr) : Json(code_file_name));
      }
    });
  }
  room_open_ = false;
  JsonStream& json = entry_json_->json();
  PutFields(
      json, room, encoding_,
      [&](Hook hook, const char* key) {
        if (hook == Hook::Backgrounds) {
          json.OpenArray(key);
          for (const sections::RoomBackground& b : room.backgrounds) PutObject(json, b, encoding_);
          json.Close();
        } else if (hook == Hook::Views) {
          json.OpenArray(key);
          for (const sections::RoomView& v : room.views) PutObject(json, v, encoding_);
          json.Close();
        } else if (hook == Hook::Instances) {
          json.OpenArray(key);
        }
      },
      Hook::CreationCodeCut, Hook::Instances);
  room_list_ = 1;
  if (picture_) picture_->Begin(room);
  if (maps_) maps_->Begin(room, Text(room.caption), std::move(code), code_file_name);
}

void SectionOutput::InstanceCreationCode(sections::RoomInstance& instance, ProjectReader& in) {
  const std::optional<std::int32_t> length =
      LongCode(in, sections::kInstanceCreationCode, instance.creation_code);
  if (!length) return;
  JsonStream& json = entry_json_->json();
  json.OpenObject();
  PutFields(
      json, instance, encoding_,
      [&](Hook, const char* key) {
        StreamedCode code = StreamCodeFile(InstanceCodePlace(instance.id), in, *length, key, true);
        instance_code_file_ = std::move(code.file);
        instance_code_ = std::move(code.map_code);
        instance_code_cut_ = code.cut;
      },
      Hook::Start, Hook::CreationCode);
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
    code_file_name = StoreCodeFile(InstanceCodePlace(instance.id), instance.creation_code);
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
    json.OpenObject();
    PutFields(
        json, instance, encoding_,
        [&](Hook, const char* key) { json.PutText(key, instance.creation_code, encoding_); },
        Hook::Start, Hook::CreationCode);
  }
  instance_open_ = false;
  PutFields(
      json, instance, encoding_,
      [&](Hook hook, const char* key) {
        if (hook == Hook::CreationCodeFile) {
          json.Put(key, code_file_name.empty() ? Json(nullptr) : Json(code_file_name));
        }
        if (hook == Hook::CreationCodeCut && cut) json.Put(key, true);
      },
      Hook::CreationCode);
  json.Close();
}

void SectionOutput::CloseRoomLists() {
  JsonStream& json = entry_json_->json();
  if (room_list_ == 1) {
    json.Close();
    json.OpenArray(sections::fields::KeyOf<sections::RoomEntry>(Hook::Tiles));
    room_list_ = 2;
  }
}

void SectionOutput::Tile(const sections::RoomTile& tile) {
  if (picture_) picture_->Tile(tile);
  if (maps_) maps_->Tile(tile);
  CloseRoomLists();
  PutObject(entry_json_->json(), tile, encoding_);
}

void SectionOutput::Editor(const sections::RoomEditor& editor) {
  CloseRoomLists();
  JsonStream& json = entry_json_->json();
  json.Close();  // tiles
  room_list_ = 0;
  PutObject(json, editor, encoding_, sections::fields::KeyOf<sections::RoomEntry>(Hook::Editor));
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
  PutObject(project_json_->json(), ids, encoding_, "last_ids");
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
  if (observer_) observer_->SectionFileExpected(FileKind::GameInformation, "");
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
  PutFields(json, g, encoding_,
            [&](Hook, const char* key) { json.Put(key, texts::kFileGameInformation); });
  json.Close();
}

void SectionOutput::LibraryCreationCode(const sections::ListItem& code) {
  project_json_->json().PutText(code.text, encoding_);
}

void SectionOutput::RoomOrder(const sections::RoomOrderItem& item) {
  project_json_->json().Put(item.room);
}

void SectionOutput::Node(const sections::TreeNode& node) {
  PutObject(tree_json_->json(), node, encoding_);
}

// Between two entries: where a request to stop ends the walk.
void SectionOutput::SetProgress(const ProjectReader& in) {
  EndIfStopRequested(store_.stop());
  store_.SetProgress(in.Position());
}

}  // namespace korvane
