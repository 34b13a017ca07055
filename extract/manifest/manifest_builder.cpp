#include "manifest/manifest_builder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "version.h"

namespace korvane {
namespace {

using Json = nlohmann::ordered_json;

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

// `value` as indented JSON text, each line after the first `depth` levels further in.
// Every string is valid UTF-8 by now except, perhaps, a stop reason that quotes a path;
// such bytes become U+FFFD rather than an error.
std::string Dump(const Json& value, int depth) {
  std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  if (depth == 0) return text;
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  out += indent;
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

// One of the manifest's three lists, written entry by entry into `out` as the dump of the
// whole document would write it.
class ListWriter {
 public:
  ListWriter(std::string& out, const char* key) : out_(out) {
    out_ += ",\n  \"";
    out_ += key;
    out_ += "\": [";
  }
  void Add(const Json& entry) {
    out_ += empty_ ? "\n" : ",\n";
    out_ += Dump(entry, 2);
    empty_ = false;
  }
  void End() { out_ += empty_ ? "]" : "\n  ]"; }

 private:
  std::string& out_;
  bool empty_ = true;
};

// One of the manifest's three lists into `out`, each of `entries` as `make` gives it.
template <typename Entry, typename Make>
void WriteList(std::string& out, const char* key, const std::vector<Entry>& entries,
               Make make) {
  ListWriter list(out, key);
  for (const Entry& entry : entries) list.Add(make(entry));
  list.End();
}

}  // namespace

ManifestBuilder::ManifestBuilder(std::string project_file)
    : project_file_(std::move(project_file)) {}

void ManifestBuilder::WalkBegun(std::int32_t version) {
  version_ = version;
  encoding_ = NameEncodingOf(version);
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
  if (awaited_.empty()) return;
  File& file = files_[awaited_.front()];
  awaited_.pop_front();
  file.path = std::string(SubfolderName(folder)) + "/" + name.Joined();
  file.result = result;
}

void ManifestBuilder::WalkEnded(const WalkReport& report) { report_ = report; }

std::string ManifestBuilder::Text() const {
  const auto text = [&](const std::string& bytes) { return DecodeName(bytes, encoding_); };
  const auto file = [&](FileIndex index) -> Json {
    if (index == kNoFile) return nullptr;
    const File& f = files_[index];
    Json entry;
    entry["path"] = Optional(f.path);
    if (!f.result) {
      // The walk ended before the store made the file: it stopped while reading the item's
      // data, or was asked to stop just before writing it.
      const bool stopped = report_ && report_->end == WalkEnd::Stopped;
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
  };

  Json m;
  m["$schema"] = kSchemaId;
  m["program"] = std::string("korvane ") + kProgramVersion;
  m["project"] = DecodeName(project_file_, NameEncoding::Utf8);
  m["format_version"] = Optional(version_);
  m["name_encoding"] = encoding_ == NameEncoding::Utf8 ? "UTF-8" : "CP1250";
  const bool complete = report_ && report_->end == WalkEnd::Completed;
  m["complete"] = complete;
  if (!report_ || complete) {
    m["stopped"] = nullptr;
  } else {
    Json stopped;
    stopped["how"] = report_->end == WalkEnd::Stopped ? "stopped" : "cut-short";
    stopped["at_byte"] = report_->stopped_at;
    stopped["reason"] = report_->stop_reason;
    m["stopped"] = std::move(stopped);
  }
  m["files_written"] = report_ ? report_->written : 0;
  m["files_not_written"] = report_ ? report_->not_written : 0;

  Json loading;
  loading["bar_mode"] = Optional(bar_mode_);
  loading["back_bar"] = file(back_bar_);
  loading["front_bar"] = file(front_bar_);
  loading["loading_image"] = file(loading_image_);
  m["loading"] = std::move(loading);
  m["icon"] = file(icon_);

  // The head is one small document; each entry of the three lists is made and written
  // out on its own, so the whole manifest never stands as one tree in memory (a tree costs
  // several times its text). The text is what one dump of the whole would give.
  m["sounds"] = Json::array();
  m["sprites"] = Json::array();
  m["backgrounds"] = Json::array();
  std::string out = Dump(m, 0);
  out.resize(out.size() - std::string_view(",\n  \"sounds\": [],\n  \"sprites\": [],\n"
                                           "  \"backgrounds\": []\n}").size());
  // Every entry begins with its name as read and the fragment its files are named with,
  // then its properties, empty ones as null.
  const auto entry = [&](const auto& e) {
    Json j;
    j["name"] = text(e.name);
    j["fragment"] = e.fragment;
    return j;
  };

  WriteList(out, "sounds", sounds_, [&](const Sound& s) {
    const SoundProperties p = s.properties.value_or(SoundProperties{});
    Json j = entry(s);
    j["stored_name"] = text(s.stored_name);
    j["stored_fragment"] = s.stored_fragment;
    j["extension"] = p.extension ? Json(text(*p.extension)) : Json(nullptr);
    PutOptionals(j, p, {{"kind", &SoundProperties::kind}, {"volume", &SoundProperties::volume},
                        {"pan", &SoundProperties::pan}, {"effects", &SoundProperties::effects},
                        {"preload", &SoundProperties::preload}});
    j["file"] = file(s.file);
    return j;
  });

  WriteList(out, "sprites", sprites_, [&](const Sprite& s) {
    const SpriteProperties p = s.properties.value_or(SpriteProperties{});
    Json j = entry(s);
    PutOptionals(j, p, {{"width", &SpriteProperties::width}, {"height", &SpriteProperties::height}});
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
    // Every slot up to the last one read, in slot order; an empty slot is null. Slots after
    // the last image are listed when the walk read them all (its count is then known).
    std::int32_t slots = s.subimages.empty() ? 0 : s.subimages.back().first + 1;
    const bool all_read =
        &s != &sprites_.back() || complete || section_ == Section::Backgrounds;
    if (all_read && p.subimage_count && *p.subimage_count > slots) slots = *p.subimage_count;
    Json subimages = Json::array();
    auto next = s.subimages.begin();
    for (std::int32_t slot = 0; slot < slots; ++slot) {
      if (next != s.subimages.end() && next->first == slot) {
        subimages.push_back(file(next->second));
        ++next;
      } else {
        subimages.push_back(nullptr);
      }
    }
    j["subimages"] = std::move(subimages);
    return j;
  });

  WriteList(out, "backgrounds", backgrounds_, [&](const Background& b) {
    const BackgroundProperties p = b.properties.value_or(BackgroundProperties{});
    Json j = entry(b);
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
    j["file"] = file(b.file);
    return j;
  });
  out += "\n}\n";
  return out;

}

}  // namespace korvane
