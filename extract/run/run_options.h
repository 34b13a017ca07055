#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "reading/header_check.h"
#include "writing/output_folder.h"
#include "common/walk_observer.h"

namespace korvane {

// What a front end may set for one run. The defaults give the run exactly as the window
// starts it.
struct RunOptions {
  // The format versions the header check accepts; with All each version is walked in its
  // own layout (--all-versions).
  AcceptedVersions accepted = AcceptedVersions::Gm6Only;

  // --png: every image (loading-bar images, loading image, sprite subimages, background
  // images) is written as PNG, converted on worker threads while the walk reads on.
  bool png = false;

  // Watched by the walk between items and by the writers between the pieces of a file:
  // once true, the current file is dropped and the walk ends as if cut short.
  const std::atomic<bool>* stop = nullptr;

  // Writes manifest.json, the description of the project and of every file, into the
  // resource folder at the end of the walk (--manifest).
  bool manifest = false;

  // --tidy-names: a sprite's subimage numbers are written with leading zeros to the width of
  // its subimage count ("_07" of 12), and a sound stored without a file name gets the
  // extension the project records for it ("NAME--.mid" instead of "NAME--"). Names are still
  // claimed as always, so clashes get "~2", "~3", ...
  bool tidy_names = false;

  // --everything: after the backgrounds the walk reads every later section to the file's
  // end and writes what each holds (scripts and code as .gml, objects, rooms, paths, fonts
  // and time lines as JSON, the game information as .rtf, the resource tree as JSON).
  // Off, the walk ends after the backgrounds as it always has.
  bool everything = false;

  // Zlib blocks of 4 KiB and more are inflated on a worker thread while the walk reads
  // the next ones (see ItemStore::StoreZlib), and a version-8 section's next compressed
  // blocks are read and inflated on two while the walk reads the block before (see
  // InflatingReader); off, each is inflated where it is read. The window, the files and the
  // counts are the same either way (in a version-8 block, the bar's positions between its
  // fields are its share of the block): tests compare the two.
  bool read_ahead = true;
  // Told of everything the walk meets, as the manifest's builder is (and besides it, with
  // --manifest); --list describes the project from what it is told.
  WalkObserver* observer = nullptr;

  // Makes the resource folder's output for a walk; by default an OutputFolder. Tests and
  // fuzzers put one of their own here to observe every file written.
  std::function<std::unique_ptr<ResourceOutput>(const std::string& resource_folder,
                                                const std::atomic<bool>* stop)>
      make_output;
};

}  // namespace korvane
