/*
 * Measures the files a run would make and describes them as text rows or JSON objects.
 * CountingOutput has each content produced into a sink that only adds up lengths. Listing hears of
 * the walk, gathers one entry at a time in entry_ and describes it when the next entry begins or
 * the walk ends. FileExpected adds a file to the entry, and FileStored then fills in the last one
 * added, taking its size from the output.
 */
#include "listing.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "common/stop_request.h"
#include "json.h"
#include "terminal_text.h"

namespace korvane::cli {
namespace {

// Counts what a file's content would put into it; stops at a request to stop.
class CountingSink final : public FileSink {
 public:
  explicit CountingSink(const std::atomic<bool>* stop) : stop_(stop) {}

  // The bytes are counted even when a stop was requested; returning false is what tells the
  // producer to go no further.
  bool Write(const std::uint8_t*, std::size_t count) override {
    bytes_ += static_cast<std::int64_t>(count);
    return !stopped();
  }
  bool WriteGathered(const struct iovec* pieces, int count) override {
    for (int i = 0; i < count; ++i) bytes_ += static_cast<std::int64_t>(pieces[i].iov_len);
    return !stopped();
  }
  // Pieces placed anywhere (the rows of an 8.x image, bottom-up): the file is as long as
  // the farthest of them reaches.
  bool WriteGatheredAt(std::uint64_t offset, const struct iovec* pieces, int count) override {
    // A piece group at offset 100 with lengths 20 and 30 ends at 150. A later group nearer the
    // start leaves the maximum as it is, so the order of the pieces does not matter.
    auto end = static_cast<std::int64_t>(offset);
    for (int i = 0; i < count; ++i) end += static_cast<std::int64_t>(pieces[i].iov_len);
    placed_end_ = std::max(placed_end_, end);
    return !stopped();
  }
  bool stopped() const { return StopRequested(stop_); }
  // Sequential writes add up in bytes_ while placed ones only move placed_end_, so the larger of
  // the two is the file's length.
  std::int64_t bytes() const { return std::max(bytes_, placed_end_); }

 private:
  const std::atomic<bool>* stop_;
  std::int64_t bytes_ = 0;
  std::int64_t placed_end_ = 0;
};

// How a file that was not made is described: the manifest's words for the same failures.
const char* FailureCode(const std::optional<WriteResult>& result) {
  // No result means FileStored was never called for the file. A null return means the file was
  // made, and the describing methods test for that.
  if (!result) return "not-read";
  switch (result->failure) {
    case WriteFailure::None: return nullptr;
    case WriteFailure::Damaged: return "damaged";
    case WriteFailure::NameTooLong: return "name-too-long";
    case WriteFailure::Stopped: return "stopped";
    default: return "other";
  }
}

const char* KindOf(FilePlace place) {
  switch (place) {
    case FilePlace::BackBar: return "back_bar";
    case FilePlace::FrontBar: return "front_bar";
    case FilePlace::LoadingImage: return "loading_image";
    case FilePlace::Icon: return "icon";
    case FilePlace::Sound: return "sound";
    case FilePlace::Subimage: return "sprite";
    case FilePlace::Background: return "background";
  }
  return "";
}

std::string Number(const std::optional<std::int32_t>& value) {
  return value ? std::to_string(*value) : "null";
}

// `text` padded with spaces to `width` bytes, or followed by one space when longer.
std::string Column(const std::string& text, std::size_t width) {
  // Text of exactly the width also gets a space, so columns never run together. Widths are counted
  // in bytes, so a name with multi-byte characters takes fewer cells on a screen than its column
  // allows for.
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

}  // namespace

WriteResult CountingOutput::WriteFile(Subfolder, const FileName& name,
                                      const FileContent& content) noexcept {
  // Reset first, so that a file refused or failed below does not keep the size of the one before
  // it.
  last_size_ = 0;
  if (name.size() > kLongestFileName) return {WriteFailure::NameTooLong, ENAMETOOLONG};
  CountingSink sink(stop_);
  if (sink.stopped()) return {WriteFailure::Stopped, 0};
  // The method is noexcept, so an exception leaving it would end the program; each one becomes a
  // failed result instead.
  try {
    switch (content.Produce(sink)) {
      case FileContent::Produced::Complete: break;
      case FileContent::Produced::Damaged: return {WriteFailure::Damaged, 0};
      // The sink refuses a write only after a request to stop, so a failed write here means just
      // that.
      case FileContent::Produced::WriteFailed: return {WriteFailure::Stopped, 0};
      // The source tells the walk what went wrong.
      case FileContent::Produced::SourceFailed: return {WriteFailure::NotRead, 0};
      case FileContent::Produced::NotEncoded: return {WriteFailure::Other, ENOMEM};
    }
  } catch (const std::bad_alloc&) {
    return {WriteFailure::Other, ENOMEM};
  } catch (...) {
    return {WriteFailure::Other, EIO};
  }
  last_size_ = sink.bytes();
  return {};
}

Listing::Listing(Form form, std::string project_file, std::string resource_folder,
                 std::function<void(const std::string&)> emit, int project)
    : form_(form), project_file_(std::move(project_file)),
      resource_folder_(std::move(resource_folder)), emit_(std::move(emit)),
      project_member_(project > 0 ? ",\"project\":" + std::to_string(project) : "") {}

std::string Listing::Object(const char* op) const { return std::string("{\"op\":\"") + op + "\""; }

// The version decides the encoding that Text decodes names with, so this must come before any
// entry is described. It also sets begun_, without which WalkEnded and Finish print nothing.
void Listing::WalkBegun(std::int32_t version) {
  begun_ = true;
  encoding_ = NameEncodingOf(version);
  if (form_ == Form::Json) {
    emit_(Object("list.project") + ",\"project_file\":" + JsonString(project_file_) +
          ",\"format_version\":" + std::to_string(version) +
          ",\"resource_folder\":" + JsonString(resource_folder_) + project_member_ + "}\n");
    return;
  }
  emit_(Shown(project_file_) + " (version " + std::to_string(version) + "), files under " +
        Shown(resource_folder_) + ":\n");
  // The widths match those of the rows in DescribeText; the padding before "bytes" lines it up
  // with the right-aligned numbers.
  emit_(Column("kind", 14) + Column("name", 24) + Column("subimage, size", 22) +
        Column("     bytes", 12) + "file\n");
}

// The entry held so far is described before it is replaced; without that its files would be
// missing from both the output and the totals.
void Listing::Begin(FilePlace place, const std::string& name, const std::string& fragment) {
  Describe();
  entry_.emplace(Entry{});
  entry_->place = place;
  entry_->name = name;
  entry_->fragment = fragment;
}

void Listing::SoundBegun(const std::string& name, const std::string& fragment,
                         const std::string& stored_name, const std::string&) {
  Begin(FilePlace::Sound, name, fragment);
  entry_->stored_name = stored_name;
}

void Listing::SpriteBegun(const std::string& name, const std::string& fragment) {
  Begin(FilePlace::Subimage, name, fragment);
}

void Listing::BackgroundBegun(const std::string& name, const std::string& fragment) {
  Begin(FilePlace::Background, name, fragment);
}

void Listing::SoundRead(const SoundProperties& properties) {
  if (entry_) entry_->extension = properties.extension;
}

void Listing::SpriteRead(const SpriteProperties& properties) {
  if (!entry_) return;
  entry_->subimages = properties.subimage_count;
  entry_->width = properties.width;
  entry_->height = properties.height;
}

void Listing::BackgroundRead(const BackgroundProperties& properties) {
  if (!entry_) return;
  entry_->width = properties.width;
  entry_->height = properties.height;
}

// The file is added without a result, so if the walk stops before storing it, it is still listed
// as not read and counted as not made.
void Listing::FileExpected(FilePlace place, std::int32_t index) {
  // The loading images and the icon are entries of their own, one file each.
  if (place != FilePlace::Sound && place != FilePlace::Subimage && place != FilePlace::Background) {
    Begin(place, "", "");
  }
  if (!entry_) return;
  File file;
  file.index = index;
  entry_->files.push_back(std::move(file));
}

// Fills in the file that FileExpected added last, so the two calls must come in pairs. The size
// has to be read now, because the output's next WriteFile overwrites it.
void Listing::FileStored(Subfolder folder, const FileName& name, const WriteResult& result) {
  if (!entry_ || entry_->files.empty()) return;
  File& file = entry_->files.back();
  file.path = std::string(SubfolderName(folder)) + "/" + name.Joined();
  file.result = result;
  file.bytes = output_ ? output_->last_size() : 0;
}

void Listing::WalkEnded(const WalkReport& report) {
  if (ended_ || !begun_) return;
  // The last entry has no successor to trigger its description, so it is described here, before
  // the totals that must include it are printed.
  Describe();
  ended_ = true;
  const bool complete = report.end == WalkEnd::Completed;
  if (form_ == Form::Json) {
    emit_(Object("list.end") + ",\"files\":" + std::to_string(files_) +
          ",\"bytes\":" + std::to_string(bytes_) + ",\"not_made\":" + std::to_string(not_made_) +
          ",\"complete\":" + (complete ? "true" : "false") +
          ",\"stopped\":" + (complete ? "null" : JsonString(report.stop_reason)) +
          project_member_ + "}\n");
    return;
  }
  emit_(std::to_string(files_) + " files, " + std::to_string(bytes_) + " bytes" +
        (not_made_ > 0 ? ", " + std::to_string(not_made_) + " not made" : "") +
        (complete ? "" : "; the project was not read to its end") + "\n");
}

// Does nothing once WalkEnded has run. Otherwise it ends the listing as cut short, with no stop
// reason set here.
void Listing::Finish() {
  if (ended_ || !begun_) return;
  WalkReport report;
  report.end = WalkEnd::CutShort;
  WalkEnded(report);
}

void Listing::Describe() {
  if (!entry_) return;
  // The entry is taken out before anything is emitted, so an exception from emit_ cannot lead to
  // its being described a second time.
  Entry entry = std::move(*entry_);
  entry_.reset();
  for (const File& file : entry.files) {
    // A file without a result counts as not made, like one that failed. An entry with no files
    // changes none of the totals.
    if (file.result && file.result->written()) {
      ++files_;
      bytes_ += file.bytes;
    } else {
      ++not_made_;
    }
  }
  if (form_ == Form::Json) {
    DescribeJson(entry);
  } else {
    DescribeText(entry);
  }
}

// One line per file, or one for an entry without any: its kind, its name as its files use it,
// the subimage and size, the bytes (or why the file would not be made) and the file.
void Listing::DescribeText(const Entry& entry) {
  std::string size;
  // The size is shown only when both sides are known; a walk that stopped before the properties
  // were read leaves it out.
  if (entry.width && entry.height) {
    size = std::to_string(*entry.width) + "x" + std::to_string(*entry.height);
  }
  const std::string kind = KindOf(entry.place);
  std::string name = entry.fragment.empty() ? "-" : Shown(entry.fragment);
  if (entry.place == FilePlace::Sound && !entry.stored_name.empty()) {
    name += " (" + Shown(Text(entry.stored_name)) + ")";
  }
  // A sprite without files shows its count, 0 if it was never read, as in "0 subimages"; other
  // kinds show "no data".
  if (entry.files.empty()) {
    std::string detail = entry.place == FilePlace::Subimage
                             ? std::to_string(entry.subimages.value_or(0)) + " subimages"
                             : "no data";
    if (!size.empty()) detail += ", " + size;
    emit_(Column(kind, 14) + Column(name, 24) + Column(detail, 22) + Column("         -", 12) +
          "-\n");
    return;
  }
  for (const File& file : entry.files) {
    std::string detail;
    if (entry.place == FilePlace::Subimage) {
      // Index 2 of a sprite with 8 subimages of 32 by 32 gives "2 of 8, 32x32". The count is "?"
      // when the sprite's properties never arrived.
      detail = std::to_string(file.index) + " of " +
               (entry.subimages ? std::to_string(*entry.subimages) : std::string("?"));
      if (!size.empty()) detail += ", " + size;
    } else {
      detail = size.empty() ? "-" : size;
    }
    const char* failure = FailureCode(file.result);
    std::string bytes = failure ? failure : std::to_string(file.bytes);
    // Right-aligned to 10 bytes: 5120 gets six spaces in front, and Column then adds two behind. A
    // failure word longer than that, such as "name-too-long", is not cut and pushes the file
    // column to the right.
    if (bytes.size() < 10) bytes.insert(0, 10 - bytes.size(), ' ');
    emit_(Column(kind, 14) + Column(name, 24) + Column(detail, 22) + Column(bytes, 12) +
          (file.path.empty() ? "-" : Shown(file.path)) + "\n");
  }
}

std::string Listing::Shown(const std::string& text) const {
  return terminal_ ? TerminalText(text) : text;
}

// Builds one object per entry with its files in an array, unlike the text form's row per file.
// Names are decoded to text before they are escaped, and properties that never arrived are written
// as null.
void Listing::DescribeJson(const Entry& entry) {
  std::string object = Object("list.item") + ",\"kind\":\"" + KindOf(entry.place) + "\"";
  switch (entry.place) {
    case FilePlace::Sound:
      object += ",\"name\":" + JsonString(Text(entry.name)) +
                ",\"stored_name\":" + JsonString(Text(entry.stored_name)) + ",\"extension\":" +
                (entry.extension ? JsonString(Text(*entry.extension)) : std::string("null"));
      break;
    case FilePlace::Subimage:
      object += ",\"name\":" + JsonString(Text(entry.name)) +
                ",\"subimages\":" + Number(entry.subimages) + ",\"width\":" + Number(entry.width) +
                ",\"height\":" + Number(entry.height);
      break;
    case FilePlace::Background:
      object += ",\"name\":" + JsonString(Text(entry.name)) + ",\"width\":" + Number(entry.width) +
                ",\"height\":" + Number(entry.height);
      break;
    // The remaining kinds have no name or size, so their object holds just the kind and the files.
    default: break;
  }
  object += ",\"files\":[";
  bool first = true;
  for (const File& file : entry.files) {
    object += first ? "{" : ",{";
    first = false;
    if (entry.place == FilePlace::Subimage) object += "\"subimage\":" + std::to_string(file.index) + ",";
    const char* failure = FailureCode(file.result);
    // Either bytes or failure is null: a made file has its size and a null failure, a failed one a
    // null size and the failure word. The path is null when the file was never stored.
    object += "\"path\":" + (file.path.empty() ? std::string("null") : JsonString(file.path)) +
              ",\"bytes\":" + (failure ? std::string("null") : std::to_string(file.bytes)) +
              ",\"failure\":" + (failure ? "\"" + std::string(failure) + "\"" : std::string("null")) +
              "}";
  }
  emit_(object + "]" + project_member_ + "}\n");
}

}  // namespace korvane::cli
