#pragma once

// What a walk tells an observer besides the window: the project's entries in file order
// with their names and properties, each file as the store left it, and how the walk ended.
// The manifest is made from these; the walk does not know what an observer makes of them.

#include <cstdint>
#include <string>

#include "common/file_kinds.h"
#include "common/file_output.h"
#include "common/item_properties.h"

namespace korvane {

struct WalkReport;

// Told of each item's file once the store has made it (or failed to), in the order the
// walk asked for them.
class StoredFileObserver {
 public:
  // `name` is the file's name in `folder` as the store wrote it.
  virtual void FileStored(Subfolder folder, const FileName& name, const WriteResult& result) = 0;
  // The same for a file in the resource folder itself, beside the subfolders (--everything's
  // gallery page, index.html).
  virtual void ResourceFolderFileStored(const FileName& /*name*/, const WriteResult& /*result*/) {}

 protected:
  ~StoredFileObserver() = default;
};

class WalkObserver : public StoredFileObserver {
 public:
  virtual ~WalkObserver() = default;

  // The project's format version, once the walk has read it.
  virtual void WalkBegun(std::int32_t version) = 0;
  virtual void LoadingBarMode(std::int32_t mode) = 0;

  // An entry, with its name as stored and the fragment its files use. A sound also has the
  // file name it was stored under, as stored and made safe.
  virtual void SoundBegun(const std::string& name, const std::string& fragment,
                          const std::string& stored_name, const std::string& stored_fragment) = 0;
  virtual void SpriteBegun(const std::string& name, const std::string& fragment) = 0;
  virtual void BackgroundBegun(const std::string& name, const std::string& fragment) = 0;
  virtual void SoundRead(const SoundProperties& properties) = 0;
  virtual void SpriteRead(const SpriteProperties& properties) = 0;
  virtual void BackgroundRead(const BackgroundProperties& properties) = 0;

  // The walk is about to store a file for `place` (the current entry's, for sounds,
  // subimages and backgrounds; `index` is a subimage's slot). FileStored follows when the
  // store has made it; when the walk stops while reading its data, nothing follows.
  virtual void FileExpected(FilePlace place, std::int32_t index = 0) = 0;

  // --everything: the walk is about to store a file beyond the items' own: `kind` says what
  // it holds (a script, an object's code, a room's picture, a gallery page, ...), `name` is
  // its entry's name as stored (empty for the project's own files). FileStored (or
  // ResourceFolderFileStored) follows as for FileExpected.
  virtual void SectionFileExpected(FileKind /*kind*/, const std::string& /*name*/) {}

  // --everything: the room's picture just expected ("room_picture") is drawn scaled down,
  // one pixel for `scale` x `scale` of the room's (1: at the room's size).
  virtual void PictureScale(std::int32_t /*scale*/) {}

  // --everything: the game information's text as stored (RTF), just after its file was
  // stored; the text is read as its file is made, and only its first bytes are kept for
  // this: `whole` says whether `rtf` is all of it.
  virtual void GameInformationRead(const std::string& /*rtf*/, bool /*whole*/ = true) {}

  // The walk is over: `report` says how it ended.
  virtual void WalkEnded(const WalkReport& report) = 0;
};

}  // namespace korvane
