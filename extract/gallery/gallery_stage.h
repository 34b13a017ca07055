#pragma once

// --everything's gallery as a stage of the run: the page watches the walk, and once every
// other file is written (after a walk cut short too, what was written before the cut) its
// pages are stored as the walk's last items, index.html first, each logged and counted.

#include <string>

#include "gallery/gallery_page.h"
#include "writing/walk_stage.h"

namespace korvane {

class GalleryStage final : public WalkStage {
 public:
  // `project_file`: the project's file name, the page's title.
  explicit GalleryStage(std::string project_file);

  WalkObserver* observer() override { return &page_; }
  void Begin(const StageStart& start) override { observer_ = start.observer; }
  // A walk asked to stop, or one that never read the project's version, makes no page.
  void StoreLast(ItemStore& store, const WalkReport& report) override;

 private:
  GalleryPage page_;
  WalkObserver* observer_ = nullptr;  // the walk's, told of each page as of any file
};

}  // namespace korvane
