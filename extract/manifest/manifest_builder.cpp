#include "manifest/manifest_builder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "manifest/json_stream.h"
#include "common/format_versions.h"
#include "reading/project_reader.h"
#include "version.h"

namespace korvane {
namespace {

using Json = JsonStream::Json;

template <typename T>
Json Optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The code the schema gives each way a file can fail to be written in full.
const char* FailureCode(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::None: return nullptr;
    case WriteFailure::Damaged: return "damaged";
    case WriteFailure::NoSpace: return "no-space";
    case WriteFailure::NoAccess: return "no-access";
    case WriteFailure::NameTooLong: return "name-too-long";
    case WriteFailure::NoFolder: return "no-folder";
    case WriteFailure::FolderInTheWay: return "folder-in-the-way";
    case WriteFailure::LinkInTheWay: return "link-in-the-way";
    case WriteFailure::TooLarge: return "too-large";
    case WriteFailure::Locked: return "locked";
    case WriteFailure::Stopped: return "stopped";
    case WriteFailure::NotRead: return "not-read";
    case WriteFailure::Other: return "other";
  }
  return "other";
}

// One optional field of an entry's properties and the key it is written under.
template <typename Properties>
struct OptionalField {
  const char* key;
  std::variant<std::optional<std::int32_t> Properties::*, std::optional<bool> Properties::*,
               std::optional<double> Properties::*>
      member;
};

// Each field of `fields` as a member of `j` in their order: its value, or null when empty.
template <typename Properties, std::size_t Count>
void PutOptionals(Json& j, const Properties& properties,
                  const OptionalField<Properties> (&fields)[Count]) {
  for (const OptionalField<Properties>& field : fields) {
    std::visit([&](auto member) { j[field.key] = Optional(properties.*member); }, field.member);
  }
}

}  // namespace

ManifestBuilder::ManifestBuilder(std::string project_file)
    : project_file_(std::move(project_file)) {}

void ManifestBuilder::WalkBegun(std::int32_t version) {
  version_ = version;
  encoding_ = NameEncodingOf(version);
  const FormatVersion* row = FindVersion(version);
  names_inflate_ = row && row->layout == Layout::Layout8;
}

// Where entries are compressed blocks, a name of a few bytes in the file may inflate to any
// length: as the media's names are (ProjectReader::kLongestKeptName), the sections' names
// and the paths made of them are kept to that many bytes until the manifest is written.
std::string ManifestBuilder::Kept(const std::string& text) const {
  if (!names_inflate_ || text.size() <= static_cast<std::size_t>(ProjectReader::kLongestKeptName)) {
    return text;
  }
  return text.substr(0, static_cast<std::size_t>(ProjectReader::kLongestKeptName));
}

void ManifestBuilder::LoadingBarMode(std::int32_t mode) { bar_mode_ = mode; }

void ManifestBuilder::SoundBegun(const std::string& name, const std::string& fragment,
                                 const std::string& stored_name,
                                 const std::string& stored_fragment) {
  section_ = Section::Sounds;
  sounds_.push_back({name, fragment, stored_name, stored_fragment, std::nullopt, kNoFile});
}

void ManifestBuilder::SpriteBegun(const std::string& name, const std::string& fragment) {
  section_ = Section::Sprites;
  sprites_.push_back({name, fragment, std::nullopt, {}});
}

void ManifestBuilder::BackgroundBegun(const std::string& name, const std::string& fragment) {
  section_ = Section::Backgrounds;
  backgrounds_.push_back({name, fragment, std::nullopt, kNoFile});
}

void ManifestBuilder::SoundRead(const SoundProperties& properties) {
  if (!sounds_.empty()) sounds_.back().properties = properties;
}

void ManifestBuilder::SpriteRead(const SpriteProperties& properties) {
  if (!sprites_.empty()) sprites_.back().properties = properties;
}

void ManifestBuilder::BackgroundRead(const BackgroundProperties& properties) {
  if (!backgrounds_.empty()) backgrounds_.back().properties = properties;
}

void ManifestBuilder::FileExpected(FilePlace place, std::int32_t index) {
  const FileIndex file = files_.size();
  files_.emplace_back();
  awaited_.push_back(file);
  switch (place) {
    case FilePlace::BackBar: back_bar_ = file; break;
    case FilePlace::FrontBar: front_bar_ = file; break;
    case FilePlace::LoadingImage: loading_image_ = file; break;
    case FilePlace::Icon: icon_ = file; break;
    case FilePlace::Sound:
      if (!sounds_.empty()) sounds_.back().file = file;
      break;
    case FilePlace::Subimage:
      if (!sprites_.empty()) sprites_.back().subimages.emplace_back(index, file);
      break;
    case FilePlace::Background:
      if (!backgrounds_.empty()) backgrounds_.back().file = file;
      break;
  }
}

// The store reports files in the order the walk asked for them, so the oldest file still
// awaited is this one.
void ManifestBuilder::FileStored(Subfolder folder, const FileName& name,
                                 const WriteResult& result) {
  if (!awaited_.empty()) Reported(std::string(SubfolderName(folder)) + "/" + name.Joined(), result);
}

void ManifestBuilder::ResourceFolderFileStored(const FileName& name, const WriteResult& result) {
  if (!awaited_.empty()) Reported(name.Joined(), result);
}

void ManifestBuilder::Reported(const std::string& path, const WriteResult& result) {
  File& file = files_[awaited_.front()];
  awaited_.pop_front();
  file.path = Kept(path);
  file.result = result;
}

void ManifestBuilder::SectionFileExpected(FileKind kind, const std::string& name) {
  const FileIndex file = files_.size();
  files_.emplace_back();
  awaited_.push_back(file);
  section_files_.push_back({kind, Kept(name), file});
}

void ManifestBuilder::WalkEnded(const WalkReport& report) { report_ = report; }

// The manifest's text, written into a JsonStream member by member. The head is given as
// small values; each entry of the three lists is made and written on its own, and a
// sprite's subimages one at a time, so the manifest never stands whole in memory, as a
// tree (which costs several times its text) or as text.
class ManifestBuilder::Writer {
 public:
  Writer(const ManifestBuilder& manifest, FileSink& sink) : m_(manifest), json_(sink) {}

  bool Document() {
    json_.OpenObject();
    Head();
    List("sounds", m_.sounds_, [&](const Sound& s) { json_.Put(SoundEntry(s)); });
    List("sprites", m_.sprites_, [&](const Sprite& s) { WriteSprite(s); });
    List("backgrounds", m_.backgrounds_,
         [&](const Background& b) { json_.Put(BackgroundEntry(b)); });
    if (m_.list_section_files_) {
      json_.OpenArray("section_files");
      for (const SectionFile& f : m_.section_files_) {
        json_.Put(Json{{"kind", FileKindName(f.kind)}, {"name", Text(f.name)}, {"file", FileEntry(f.file)}});
      }
      json_.Close();
    }
    json_.Close();
    return json_.Finish();
  }

 private:
  bool complete() const { return m_.report_ && m_.report_->end == WalkEnd::Completed; }
  std::string Text(const std::string& bytes) const { return DecodeName(bytes, m_.encoding_); }

  // What comes before the lists: the run, the loading images and the icon.
  void Head() {
    json_.Put("$schema", kSchemaId);
    json_.Put("program", std::string("korvane ") + kProgramVersion);
    json_.Put("project", DecodeName(m_.project_file_, NameEncoding::Utf8));
    json_.Put("format_version", Optional(m_.version_));
    json_.Put("name_encoding", m_.encoding_ == NameEncoding::Utf8 ? "UTF-8" : "CP1250");
    json_.Put("complete", complete());
    json_.Put("stopped", Stopped());
    json_.Put("files_written", m_.report_ ? m_.report_->written : 0);
    json_.Put("files_not_written", m_.report_ ? m_.report_->not_written : 0);
    Json loading;
    loading["bar_mode"] = Optional(m_.bar_mode_);
    loading["back_bar"] = FileEntry(m_.back_bar_);
    loading["front_bar"] = FileEntry(m_.front_bar_);
    loading["loading_image"] = FileEntry(m_.loading_image_);
    json_.Put("loading", loading);
    json_.Put("icon", FileEntry(m_.icon_));
  }

  // Where and why a walk that did not complete stopped; null after a complete one.
  Json Stopped() const {
    if (!m_.report_ || complete()) return nullptr;
    Json stopped;
    stopped["how"] = m_.report_->end == WalkEnd::Stopped ? "stopped" : "cut-short";
    stopped["at_byte"] = m_.report_->stopped_at;
    stopped["reason"] = m_.report_->stop_reason;
    return stopped;
  }

  Json FileEntry(FileIndex index) const {
    if (index == kNoFile) return nullptr;
    const File& f = m_.files_[index];
    Json entry;
    entry["path"] = Optional(f.path);
    if (!f.result) {
      // The walk ended before the store made the file: it stopped while reading the item's
      // data, or was asked to stop just before writing it.
      const bool stopped = m_.report_ && m_.report_->end == WalkEnd::Stopped;
      entry["written"] = false;
      entry["failure"] = stopped ? "stopped" : "not-read";
      entry["message"] = nullptr;
      return entry;
    }
    entry["written"] = f.result->written();
    const char* code = FailureCode(f.result->failure);
    entry["failure"] = code ? Json(code) : Json(nullptr);
    entry["message"] = f.result->error != 0 ? Json(std::strerror(f.result->error)) : Json(nullptr);
    return entry;
  }

  template <typename Entry, typename Write>
  void List(const char* key, const std::vector<Entry>& entries, Write write) {
    json_.OpenArray(key);
    for (const Entry& entry : entries) write(entry);
    json_.Close();
  }

  // Every entry begins with its name as read and the fragment its files are named with,
  // then its properties, empty ones as null.
  template <typename Entry>
  Json Named(const Entry& e) const {
    Json j;
    j["name"] = Text(e.name);
    j["fragment"] = e.fragment;
    return j;
  }

  Json SoundEntry(const Sound& s) const {
    const SoundProperties p = s.properties.value_or(SoundProperties{});
    Json j = Named(s);
    j["stored_name"] = Text(s.stored_name);
    j["stored_fragment"] = s.stored_fragment;
    j["extension"] = p.extension ? Json(Text(*p.extension)) : Json(nullptr);
    PutOptionals(j, p, {{"kind", &SoundProperties::kind}, {"volume", &SoundProperties::volume},
                        {"pan", &SoundProperties::pan}, {"effects", &SoundProperties::effects},
                        {"preload", &SoundProperties::preload}});
    j["file"] = FileEntry(s.file);
    return j;
  }

  void WriteSprite(const Sprite& s) {
    json_.OpenObject();
    json_.PutMembers(SpriteHead(s));
    WriteSubimages(s);
    json_.Close();
  }

  // A sprite's members before its subimages.
  Json SpriteHead(const Sprite& s) const {
    const SpriteProperties p = s.properties.value_or(SpriteProperties{});
    Json j = Named(s);
    PutOptionals(j, p, {{"width", &SpriteProperties::width},
                        {"height", &SpriteProperties::height}});
    j["origin"] = p.origin_x && p.origin_y ? Json{{"x", *p.origin_x}, {"y", *p.origin_y}}
                                           : Json(nullptr);
    if (p.bounding_box) {
      const BoundingBox& b = *p.bounding_box;
      j["bounding_box"] = {{"left", b.left}, {"right", b.right}, {"bottom", b.bottom},
                           {"top", b.top}};
    } else {
      j["bounding_box"] = nullptr;
    }
    PutOptionals(j, p, {{"bounding_box_mode", &SpriteProperties::bounding_box_mode},
                        {"transparent", &SpriteProperties::transparent},
                        {"smooth_edges", &SpriteProperties::smooth_edges},
                        {"precise_collision", &SpriteProperties::precise_collision},
                        {"preload", &SpriteProperties::preload},
                        {"mask_shape", &SpriteProperties::mask_shape},
                        {"alpha_tolerance", &SpriteProperties::alpha_tolerance},
                        {"separate_masks", &SpriteProperties::separate_masks},
                        {"subimage_count", &SpriteProperties::subimage_count}});
    return j;
  }

  // Every slot up to the last one read, in slot order: a file, or null for one empty slot,
  // or {"empty_slots": N} for N > 1 empty slots in a row, so that a sprite of millions of
  // empty frames costs a few bytes. Slots after the last image are listed when the walk
  // read them all (its count is then known).
  void WriteSubimages(const Sprite& s) {
    json_.OpenArray("subimages");
    std::int64_t next_slot = 0;
    for (const auto& [slot, file] : s.subimages) {  // in slot order
      EmptySlots(slot - next_slot);
      json_.Put(FileEntry(file));
      next_slot = std::int64_t{slot} + 1;
    }
    EmptySlots(SlotCount(s) - next_slot);
    json_.Close();
  }

  void EmptySlots(std::int64_t count) {
    if (count == 1) json_.Put(nullptr);
    if (count > 1) json_.Put(Json{{"empty_slots", count}});
  }

  // The slots the manifest lists: up to the last image and, when the walk read the whole
  // sprite, as many as its count says.
  std::int64_t SlotCount(const Sprite& s) const {
    const std::int64_t last = s.subimages.empty() ? 0 : std::int64_t{s.subimages.back().first} + 1;
    const bool all_read =
        &s != &m_.sprites_.back() || complete() || m_.section_ == Section::Backgrounds;
    const std::optional<std::int32_t>& count =
        s.properties ? s.properties->subimage_count : std::nullopt;
    return all_read && count && *count > last ? *count : last;
  }

  Json BackgroundEntry(const Background& b) const {
    const BackgroundProperties p = b.properties.value_or(BackgroundProperties{});
    Json j = Named(b);
    PutOptionals(j, p, {{"width", &BackgroundProperties::width},
                        {"height", &BackgroundProperties::height},
                        {"transparent", &BackgroundProperties::transparent},
                        {"smooth_edges", &BackgroundProperties::smooth_edges},
                        {"preload", &BackgroundProperties::preload}});
    if (p.tiling) {
      const Tiling& t = *p.tiling;
      j["tile_set"] = {{"use", t.use_as_tile_set},
                       {"tile_width", t.tile_width},
                       {"tile_height", t.tile_height},
                       {"horizontal_offset", t.horizontal_offset},
                       {"vertical_offset", t.vertical_offset},
                       {"horizontal_separation", t.horizontal_separation},
                       {"vertical_separation", t.vertical_separation}};
    } else {
      j["tile_set"] = nullptr;
    }
    j["file"] = FileEntry(b.file);
    return j;
  }

  const ManifestBuilder& m_;
  JsonStream json_;
};

bool ManifestBuilder::Write(FileSink& sink) const { return Writer(*this, sink).Document(); }

}  // namespace korvane
