#pragma once

// The manifest: a JSON description of the project as the walk found it and of every file
// it left, made by watching the walk (it reads nothing itself) and written at its end as
// manifest.json in the resource folder. Its schema is docs/manifest.schema.json.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/name_text.h"
#include "common/walk_observer.h"
#include "common/walk_report.h"

namespace korvane {

class ManifestBuilder final : public WalkObserver {
 public:
  static constexpr char kFileName[] = "manifest.json";
  // The schema's identifier, which every manifest names as its "$schema".
  static constexpr char kSchemaId[] = "urn:korvane:manifest:1";

  // `project_file` is the project's file name (the last part of its path).
  explicit ManifestBuilder(std::string project_file);

  void WalkBegun(std::int32_t version) override;
  void LoadingBarMode(std::int32_t mode) override;
  void SoundBegun(const std::string& name, const std::string& fragment,
                  const std::string& stored_name, const std::string& stored_fragment) override;
  void SpriteBegun(const std::string& name, const std::string& fragment) override;
  void BackgroundBegun(const std::string& name, const std::string& fragment) override;
  void SoundRead(const SoundProperties& properties) override;
  void SpriteRead(const SpriteProperties& properties) override;
  void BackgroundRead(const BackgroundProperties& properties) override;
  void FileExpected(FilePlace place, std::int32_t index) override;
  void FileStored(Subfolder folder, const FileName& name, const WriteResult& result) override;
  void ResourceFolderFileStored(const FileName& name, const WriteResult& result) override;
  void SectionFileExpected(FileKind kind, const std::string& name) override;
  void WalkEnded(const WalkReport& report) override;

  // --everything: the manifest ends with "section_files", every file written from the
  // sections after the backgrounds. Without it the manifest has no such member.
  void ListSectionFiles() { list_section_files_ = true; }

  // Writes the manifest into `sink` as JSON text (UTF-8, indented, ending in a newline),
  // an entry at a time: neither the whole text nor the whole tree is ever held, and a run
  // of empty slots is one item. False when a write failed.
  bool Write(FileSink& sink) const;

 private:
  class Writer;  // the text, entry by entry (manifest_builder.cpp)

  // A file the walk set out to store: its path in the resource folder and how it was left,
  // both empty while (or when) the store has not reported it.
  struct File {
    std::optional<std::string> path;
    std::optional<WriteResult> result;
  };
  using FileIndex = std::size_t;
  static constexpr FileIndex kNoFile = static_cast<FileIndex>(-1);

  struct Sound {
    std::string name, fragment, stored_name, stored_fragment;
    std::optional<SoundProperties> properties;
    FileIndex file = kNoFile;
  };
  struct Sprite {
    std::string name, fragment;
    std::optional<SpriteProperties> properties;
    std::vector<std::pair<std::int32_t, FileIndex>> subimages;  // slot, file
  };
  struct Background {
    std::string name, fragment;
    std::optional<BackgroundProperties> properties;
    FileIndex file = kNoFile;  // the last image stored (one in every real file)
  };
  enum class Section { None, Sounds, Sprites, Backgrounds };

  std::string project_file_;
  std::optional<std::int32_t> version_;
  NameEncoding encoding_ = NameEncoding::Cp1250;
  std::optional<std::int32_t> bar_mode_;
  FileIndex back_bar_ = kNoFile, front_bar_ = kNoFile, loading_image_ = kNoFile, icon_ = kNoFile;
  std::vector<Sound> sounds_;
  std::vector<Sprite> sprites_;
  std::vector<Background> backgrounds_;
  Section section_ = Section::None;

  struct SectionFile {
    FileKind kind;
    std::string name;
    FileIndex file;
  };
  bool list_section_files_ = false;
  bool names_inflate_ = false;  // entries are compressed blocks (8.x): see Kept
  std::string Kept(const std::string& text) const;
  // The oldest file awaited (there is one) is at `path` in the resource folder, left so.
  void Reported(const std::string& path, const WriteResult& result);
  std::deque<SectionFile> section_files_;

  std::deque<File> files_;
  std::deque<FileIndex> awaited_;  // files expected and not yet reported, oldest first
  std::optional<WalkReport> report_;
};

}  // namespace korvane
