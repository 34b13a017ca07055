#pragma once

// What a layout's walk hands its items to. Every layout reads its own fields and calls
// these; the items' files, names, log lines, counts and the progress bar are made in one
// place (the walk in project_walk.cpp, over the ItemStore), so every version yields the
// same tree, headings, lines, failure lines and summary.

#include <cstdint>
#include <string>

#include "project_reader.h"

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
  virtual void StoreBackBar(ProjectReader& in, Content content) = 0;
  virtual void StoreFrontBar(ProjectReader& in, Content content) = 0;
  virtual void NoBars() = 0;
  virtual void StoreLoadingImage(ProjectReader& in, Content content) = 0;
  virtual void NoLoadingImage() = 0;

  virtual void BeginIcon() = 0;
  virtual void StoreIcon(ProjectReader& in) = 0;  // always stored as it is

  virtual void BeginSounds() = 0;
  // A present sound, named as read from the project (made safe and claimed here), whether
  // or not its data follows.
  virtual void BeginSound(std::string name, std::string stored_name) = 0;
  virtual void StoreSound(ProjectReader& in, Content content) = 0;

  virtual void BeginSprites() = 0;
  virtual void BeginSprite(std::string name) = 0;  // claims the name, logs the sprite's line
  virtual void StoreSubimage(ProjectReader& in, std::int32_t index, Content content) = 0;

  virtual void BeginBackgrounds() = 0;
  virtual void BeginBackground(std::string name) = 0;  // claims the name
  virtual void StoreBackground(ProjectReader& in, Content content) = 0;

  // The progress bar at `in`'s position in the project file.
  virtual void SetProgress(const ProjectReader& in) = 0;

 protected:
  ~WalkItems() = default;
};

}  // namespace korvane
