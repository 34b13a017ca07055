#pragma once

// The one place that turns a run's options into the stages the walk calls (walk_stage.h),
// in the order each point of the walk reaches them:
//   --manifest      ManifestStage     (manifest/manifest_stage.h)
//   --everything    GalleryStage      (gallery/gallery_stage.h)
//   a front end's observer (RunOptions::observer), told of everything and of the end
//   --everything    KeptImagesStage   (everything/kept_images_stage.h): sprites' motion
//                   SectionsStage     (everything/sections_stage.h): the later sections,
//                                     the rooms' pictures and maps
// The observers are told of each thing the walk meets in that order too: the manifest's
// builder, the gallery page, the front end's.
//
// RunOutputs is itself a stage: each call goes to every stage in turn.

#include <memory>
#include <string>
#include <vector>

#include "common/walk_observer.h"
#include "run/run_options.h"
#include "writing/walk_stage.h"

namespace korvane {

class RunOutputs final : public WalkStage {
 public:
  // The stages `options` ask for; `project_file` is the project's file name (the last
  // part of its path). Null when they ask for none.
  static std::unique_ptr<RunOutputs> Compose(const RunOptions& options,
                                             const std::string& project_file);
  ~RunOutputs() override;

  // Tells every stage's observer, in turn; null when no stage has one.
  WalkObserver* observer() override { return observer_; }

  void Begin(const StageStart& start) override;
  void SpriteBegun(std::int32_t slot, const std::string& name,
                   const std::string& fragment) override;
  void SubimageCountRead(std::int32_t count) override;
  void SpriteRead(const SpriteProperties& properties) override;
  void SpriteEnded() override;
  void BackgroundBegun(std::int32_t slot, const std::string& fragment) override;
  void BackgroundRead(const BackgroundProperties& properties) override;
  void ImageRead(std::int32_t slot, const BlockBuffer& block, Content content,
                 bool transparent) override;
  // The first stage that gives a tap sees the bytes; it alone is told of their end.
  SourceTap* ImageStreamBegun(std::int32_t slot, Content content) override;
  void ImageStreamEnded() override;
  void ReadOn(FileReader& in, WalkInProgress& walk) override;
  void StoreLast(ItemStore& store, const WalkReport& report) override;
  void WalkEnded(ResourceOutput& output, WalkReport& report) override;

 private:
  class Observers;

  RunOutputs() = default;
  void Add(std::unique_ptr<WalkStage> stage);
  void TellObservers();

  std::vector<std::unique_ptr<WalkStage>> stages_;
  std::unique_ptr<Observers> observers_;  // when more than one observer is told
  WalkObserver* observer_ = nullptr;
  WalkStage* streaming_ = nullptr;  // the stage whose tap sees the image streamed
};

}  // namespace korvane
