#pragma once

// --manifest as a stage of the run: the builder watches the walk, and when the walk is
// over manifest.json is written into the resource folder as it is made, beside the items
// and not counted among them, however the walk ended.

#include <string>

#include "manifest/manifest_builder.h"
#include "writing/walk_stage.h"

namespace korvane {

class ManifestStage final : public WalkStage {
 public:
  // `project_file`: the project's file name; `list_section_files`: --everything (see
  // ManifestBuilder::ListSectionFiles).
  ManifestStage(std::string project_file, bool list_section_files);

  WalkObserver* observer() override { return &builder_; }
  // Writes the manifest; how that went is the report's `manifest`.
  void WalkEnded(ResourceOutput& output, WalkReport& report) override;

 private:
  ManifestBuilder builder_;
};

}  // namespace korvane
