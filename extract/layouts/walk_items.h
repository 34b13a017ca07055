#pragma once

// What a layout's walk hands its items to. Every layout reads its own fields and calls
// these; the items' files, names, log lines, counts and the progress bar are made in one
// place (the walk in project_walk.cpp, over the ItemStore), so every version yields the
// same tree, headings, lines, failure lines and summary.
//
// Each Set*Properties call comes after the entry's Begin* call, at most once per entry, with
// the fields read so far; a field group that the file ends inside stays empty, and the walk
// then stops at the next field exactly where it would if it read no properties at all.
// Reading them never changes where a walk stops, why, or what it logs.

#include <cstdint>
#include <string>

#include "common/item_properties.h"
#include "reading/project_reader.h"

namespace korvane {

// How an item's bytes are stored in the project.
struct Content {
  enum class Kind { Zlib, Raw, Bgra };
  Kind kind = Kind::Zlib;
  std::int32_t width = 0;  // Bgra only: the pixel size declared beside the blob
  std::int32_t height = 0;

  static Content Zlib() { return {}; }  // a zlib block: the whole file, compressed
  static Content Raw() { return {Kind::Raw}; }  // a blob: the whole file as stored
  // A blob of width x height pixels, 4 bytes each (B, G, R, A), top row first: written as
  // a 32-bit BMP.
  static Content Bgra(std::int32_t width, std::int32_t height) {
    return {Kind::Bgra, width, height};
  }
};

class WalkItems {
 public:
  // Loading bars and loading image. Each Store* reads the item's block from `in`.
  virtual void BeginLoading() = 0;
  // The loading-bar mode as stored (0 none, 1 the default bar, 2 own images), after
  // BeginLoading.
  virtual void SetLoadingBarMode(std::int32_t mode) = 0;
  virtual void StoreBackBar(ProjectReader& in, Content content) = 0;
  virtual void StoreFrontBar(ProjectReader& in, Content content) = 0;
  virtual void NoBars() = 0;
  virtual void StoreLoadingImage(ProjectReader& in, Content content) = 0;
  virtual void NoLoadingImage() = 0;

  virtual void BeginIcon() = 0;
  virtual void StoreIcon(ProjectReader& in) = 0;  // always stored as it is

  virtual void BeginSounds() = 0;
  // The extension stored beside a sound's data (".wav"), as stored, when it was read: before
  // the sound's BeginSound, which names its file. Only a walk that names files by it
  // (--tidy-names) needs it.
  virtual void SoundExtensionRead(const std::string& /*extension*/) {}
  // A present sound, named as read from the project (made safe and claimed here), whether
  // or not its data follows.
  virtual void BeginSound(std::string name, std::string stored_name) = 0;
  virtual void StoreSound(ProjectReader& in, Content content) = 0;
  // The sound's properties, once its entry's fields are read (after its data).
  virtual void SetSoundProperties(SoundProperties properties) = 0;

  virtual void BeginSprites() = 0;
  virtual void BeginSprite(std::string name) = 0;  // claims the name, logs the sprite's line
  // The number of subimage slots (8.x: frames) as stored, before the first StoreSubimage
  // of the sprite; the file names of --tidy-names are as wide as it.
  virtual void SubimageCountRead(std::int32_t /*count*/) {}
  virtual void StoreSubimage(ProjectReader& in, std::int32_t index, Content content) = 0;
  // The sprite's properties, once its fields are read: up to 7.x before its subimages (after
  // their count), in 8.x (whose fields follow the frames) after them.
  virtual void SetSpriteProperties(SpriteProperties properties) = 0;

  virtual void BeginBackgrounds() = 0;
  virtual void BeginBackground(std::string name) = 0;  // claims the name
  virtual void StoreBackground(ProjectReader& in, Content content) = 0;
  // The background's properties, before its image.
  virtual void SetBackgroundProperties(BackgroundProperties properties) = 0;

  // Slot `index` of the section of entries being read begins (an entry's or a deleted
  // one's): what indexes in other entries refer to.
  virtual void EntrySlot(std::int32_t /*index*/) {}

  // The progress bar at `in`'s position in the project file.
  virtual void SetProgress(const ProjectReader& in) = 0;

  // Whether a version-8 walk may read and inflate its next compressed block on a second
  // thread while it reads one (InflatingReader's `ahead`).
  virtual bool InflateAhead() const { return false; }

 protected:
  ~WalkItems() = default;
};

}  // namespace korvane
