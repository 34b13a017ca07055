#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "header_check.h"
#include "output_folder.h"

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

  // Makes the resource folder's output for a walk; by default an OutputFolder. Tests and
  // fuzzers put one of their own here to observe every file written.
  std::function<std::unique_ptr<ResourceOutput>(const std::string& resource_folder,
                                                const std::atomic<bool>* stop)>
      make_output;
};

}  // namespace korvane
