#pragma once

// korvane-cli --list: what a project holds, from the one walk every run makes, with an
// output that writes nothing. Each file's content is still produced (inflated, turned into
// a BMP) and counted, so the listing gives every file's size in bytes and tells a damaged
// item, exactly as a run would find them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/item_properties.h"
#include "common/name_text.h"
#include "common/file_output.h"
#include "run/project_walk.h"
#include "common/walk_observer.h"

namespace korvane::cli {

// A resource folder that keeps nothing: every file is made only to be counted. A name too
// long for any file system is refused as the real folder refuses it; a request to stop
// ends the file being made, as there.
class CountingOutput final : public ResourceOutput {
 public:
  explicit CountingOutput(const std::atomic<bool>* stop) : stop_(stop) {}

  WriteResult WriteFile(Subfolder folder, const FileName& name,
                        const FileContent& content) noexcept override;
  // The bytes of the file made last.
  std::int64_t last_size() const { return last_size_; }

 private:
  const std::atomic<bool>* stop_;
  std::int64_t last_size_ = 0;
};

// Told of the walk, it describes every entry as one text line per file (or one JSON object
// per entry) handed to `emit`, each ending in a line break. An entry is described once the
// next begins, since 8.x stores a sprite's sizes after its frames.
class Listing final : public WalkObserver {
 public:
  enum class Form { Text, Json };

  // `resource_folder`: where a run would write, named in the first line. `project`: the
  // project's place in a batch (from 1), added to every JSON object; 0 for a single run.
  Listing(Form form, std::string project_file, std::string resource_folder,
          std::function<void(const std::string&)> emit, int project = 0);

  // The output whose sizes the files are given with; set before the walk stores a file.
  void set_output(const CountingOutput* output) { output_ = output; }
  // The text lines go to a terminal: the names, paths and files in them are shown as
  // TerminalText shows them (the JSON form is escaped where it is written).
  void set_terminal(bool terminal) { terminal_ = terminal; }

  // Describes what is still held and the end, if the walk's end has not done so (a walk
  // that failed before it began tells nothing).
  void Finish();

  void WalkBegun(std::int32_t version) override;
  void LoadingBarMode(std::int32_t) override {}
  void SoundBegun(const std::string& name, const std::string& fragment,
                  const std::string& stored_name, const std::string& stored_fragment) override;
  void SpriteBegun(const std::string& name, const std::string& fragment) override;
  void BackgroundBegun(const std::string& name, const std::string& fragment) override;
  void SoundRead(const SoundProperties& properties) override;
  void SpriteRead(const SpriteProperties& properties) override;
  void BackgroundRead(const BackgroundProperties& properties) override;
  void FileExpected(FilePlace place, std::int32_t index) override;
  void FileStored(Subfolder folder, const FileName& name, const WriteResult& result) override;
  void WalkEnded(const WalkReport& report) override;

  std::int64_t files() const { return files_; }

 private:
  struct File {
    std::int32_t index = 0;             // a subimage's slot
    std::string path;                   // in the resource folder; empty when not stored
    std::optional<WriteResult> result;  // empty: the walk stopped before it was made
    std::int64_t bytes = 0;
  };
  struct Entry {
    FilePlace place = FilePlace::Icon;  // Sound, Subimage (a sprite), Background, or the file's own
    std::string name, fragment, stored_name;
    std::optional<std::string> extension;
    std::optional<std::int32_t> subimages, width, height;
    std::vector<File> files;
  };

  void Begin(FilePlace place, const std::string& name, const std::string& fragment);
  void Describe();  // the entry held, if any
  // `text` as the text form shows it (see set_terminal).
  std::string Shown(const std::string& text) const;
  void DescribeText(const Entry& entry);
  void DescribeJson(const Entry& entry);
  std::string Object(const char* op) const;
  std::string Text(const std::string& bytes) const { return DecodeName(bytes, encoding_); }

  Form form_;
  std::string project_file_, resource_folder_;
  std::function<void(const std::string&)> emit_;
  std::string project_member_;
  const CountingOutput* output_ = nullptr;
  bool terminal_ = false;
  NameEncoding encoding_ = NameEncoding::Cp1250;
  std::optional<Entry> entry_;
  bool begun_ = false, ended_ = false;
  std::int64_t files_ = 0, bytes_ = 0, not_made_ = 0;
};

}  // namespace korvane::cli
