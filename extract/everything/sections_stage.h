#pragma once

// --everything: the stage that reads every section after the backgrounds to the end of the
// file once the walk's items are over, and writes what each holds as it is read
// (SectionOutput), the rooms drawn from the images KeptImagesStage kept. Bytes after the
// last section are no damage to anything read or written: the walk ends complete, and the
// log's last line says how many there were.

#include <cstdint>
#include <optional>
#include <string>

#include "everything/kept_images_stage.h"
#include "writing/walk_stage.h"

namespace korvane {

class SectionsStage final : public WalkStage {
 public:
  explicit SectionsStage(const KeptImagesStage& images) : images_(images) {}

  void Begin(const StageStart& start) override { start_.emplace(start); }
  void ReadOn(FileReader& in, WalkInProgress& walk) override;
  // The note on bytes after the last section, after the gallery's pages.
  void StoreLast(ItemStore& store, const WalkReport& report) override;

 private:
  const KeptImagesStage& images_;
  std::optional<StageStart> start_;
  std::int64_t bytes_left_ = 0;
};

}  // namespace korvane
