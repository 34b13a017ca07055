/*
 * Turns a run's options into a list of stages and passes the walk's calls on to them in list
 * order. Compose fills the list first and then gathers the stages' observers once, so a stage
 * added later would take part in the calls but its observer would hear nothing. What the walk
 * meets travels two ways: as stage calls through the loops here, and as observer calls through the
 * pointer observer() returns. Streamed images are the exception to the fan-out, since a single
 * stage takes the stream and the choice is remembered until its end.
 */
#include "run/run_outputs.h"

#include <utility>

#include "everything/kept_images_stage.h"
#include "everything/sections_stage.h"
#include "gallery/gallery_stage.h"
#include "manifest/manifest_stage.h"

namespace korvane {
namespace {

// A front end's observer (RunOptions::observer): told of everything, and of the walk's
// end once the report is whole (the manifest's result in it).
class FrontEndStage final : public WalkStage {
 public:
  explicit FrontEndStage(WalkObserver& observer) : observer_(observer) {}

  WalkObserver* observer() override { return &observer_; }
  // The report is shared by reference and ManifestStage stands earlier in the list, so what that
  // stage writes into it is already there when the front end gets it.
  void WalkEnded(ResourceOutput& /*output*/, WalkReport& report) override {
    observer_.WalkEnded(report);
  }

 private:
  WalkObserver& observer_;
};

}  // namespace

// Tells several observers of everything, in turn.
class RunOutputs::Observers final : public WalkObserver {
 public:
  // The pointers are borrowed and must not be null: every method below calls through them
  // unchecked. TellObservers filters nulls out beforehand.
  explicit Observers(std::vector<WalkObserver*> observers) : all_(std::move(observers)) {}

  void WalkBegun(std::int32_t version) override {
    for (WalkObserver* o : all_) o->WalkBegun(version);
  }
  void LoadingBarMode(std::int32_t mode) override {
    for (WalkObserver* o : all_) o->LoadingBarMode(mode);
  }
  void SoundBegun(const std::string& name, const std::string& fragment,
                  const std::string& stored_name, const std::string& stored_fragment) override {
    for (WalkObserver* o : all_) o->SoundBegun(name, fragment, stored_name, stored_fragment);
  }
  void SpriteBegun(const std::string& name, const std::string& fragment) override {
    for (WalkObserver* o : all_) o->SpriteBegun(name, fragment);
  }
  void BackgroundBegun(const std::string& name, const std::string& fragment) override {
    for (WalkObserver* o : all_) o->BackgroundBegun(name, fragment);
  }
  void SoundRead(const SoundProperties& properties) override {
    for (WalkObserver* o : all_) o->SoundRead(properties);
  }
  void SpriteRead(const SpriteProperties& properties) override {
    for (WalkObserver* o : all_) o->SpriteRead(properties);
  }
  void BackgroundRead(const BackgroundProperties& properties) override {
    for (WalkObserver* o : all_) o->BackgroundRead(properties);
  }
  void FileExpected(FilePlace place, std::int32_t index) override {
    for (WalkObserver* o : all_) o->FileExpected(place, index);
  }
  void FileStored(Subfolder folder, const FileName& name, const WriteResult& result) override {
    for (WalkObserver* o : all_) o->FileStored(folder, name, result);
  }
  void ResourceFolderFileStored(const FileName& name, const WriteResult& result) override {
    for (WalkObserver* o : all_) o->ResourceFolderFileStored(name, result);
  }
  void SectionFileExpected(FileKind kind, const std::string& name) override {
    for (WalkObserver* o : all_) o->SectionFileExpected(kind, name);
  }
  void PictureScale(std::int32_t scale) override {
    for (WalkObserver* o : all_) o->PictureScale(scale);
  }
  // The flag is handed on explicitly, so that a false reaches each observer instead of being
  // replaced by a default argument.
  void GameInformationRead(const std::string& rtf, bool whole = true) override {
    for (WalkObserver* o : all_) o->GameInformationRead(rtf, whole);
  }
  void WalkEnded(const WalkReport& report) override {
    for (WalkObserver* o : all_) o->WalkEnded(report);
  }

 private:
  std::vector<WalkObserver*> all_;
};

std::unique_ptr<RunOutputs> RunOutputs::Compose(const RunOptions& options,
                                                const std::string& project_file) {
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<RunOutputs> outputs(new RunOutputs());
  if (options.manifest) outputs->Add(std::make_unique<ManifestStage>(project_file, options.everything));
  if (options.everything) outputs->Add(std::make_unique<GalleryStage>(project_file));
  // Only a reference is kept, so the front end's observer must outlive the returned object.
  if (options.observer) outputs->Add(std::make_unique<FrontEndStage>(*options.observer));
  if (options.everything) {
    auto images = std::make_unique<KeptImagesStage>();
    // SectionsStage refers to the kept images' stage itself; the moves below hand over ownership
    // without moving that object, so the reference holds.
    auto sections = std::make_unique<SectionsStage>(*images);
    outputs->Add(std::move(images));
    outputs->Add(std::move(sections));
  }
  // With png as the only option set, for example, no stage is added and the caller gets null.
  if (outputs->stages_.empty()) return nullptr;
  outputs->TellObservers();
  return outputs;
}

// Defined here because deleting observers_ needs the complete Observers type, which the header
// only declares.
RunOutputs::~RunOutputs() = default;

void RunOutputs::Add(std::unique_ptr<WalkStage> stage) { stages_.push_back(std::move(stage)); }

// A lone observer is used directly: with just RunOptions::observer set, observer_ is that very
// pointer. Two or more go behind an Observers, and with none observer_ stays null.
void RunOutputs::TellObservers() {
  std::vector<WalkObserver*> observers;
  for (const auto& stage : stages_) {
    if (WalkObserver* o = stage->observer()) observers.push_back(o);
  }
  if (observers.size() == 1) {
    observer_ = observers.front();
  } else if (observers.size() > 1) {
    observers_ = std::make_unique<Observers>(std::move(observers));
    observer_ = observers_.get();
  }
}

void RunOutputs::Begin(const StageStart& start) {
  for (const auto& stage : stages_) stage->Begin(start);
}

void RunOutputs::SpriteBegun(std::int32_t slot, const std::string& name,
                             const std::string& fragment) {
  for (const auto& stage : stages_) stage->SpriteBegun(slot, name, fragment);
}

void RunOutputs::SubimageCountRead(std::int32_t count) {
  for (const auto& stage : stages_) stage->SubimageCountRead(count);
}

void RunOutputs::SpriteRead(const SpriteProperties& properties) {
  for (const auto& stage : stages_) stage->SpriteRead(properties);
}

void RunOutputs::SpriteEnded() {
  for (const auto& stage : stages_) stage->SpriteEnded();
}

void RunOutputs::BackgroundBegun(std::int32_t slot, const std::string& fragment) {
  for (const auto& stage : stages_) stage->BackgroundBegun(slot, fragment);
}

void RunOutputs::BackgroundRead(const BackgroundProperties& properties) {
  for (const auto& stage : stages_) stage->BackgroundRead(properties);
}

void RunOutputs::ImageRead(std::int32_t slot, const BlockBuffer& block, Content content,
                           bool transparent) {
  for (const auto& stage : stages_) stage->ImageRead(slot, block, content, transparent);
}

// Stages after the first that gives a tap are not asked. Clearing streaming_ first keeps an
// earlier image's stage from being told of an end when nobody takes this one.
SourceTap* RunOutputs::ImageStreamBegun(std::int32_t slot, Content content) {
  streaming_ = nullptr;
  for (const auto& stage : stages_) {
    if (SourceTap* tap = stage->ImageStreamBegun(slot, content)) {
      streaming_ = stage.get();
      return tap;
    }
  }
  return nullptr;
}

void RunOutputs::ImageStreamEnded() {
  if (streaming_) streaming_->ImageStreamEnded();
  // Forgotten at once, so a repeated call tells no one twice.
  streaming_ = nullptr;
}

// All stages share one reader, so each starts where the one before it left off.
void RunOutputs::ReadOn(FileReader& in, WalkInProgress& walk) {
  for (const auto& stage : stages_) stage->ReadOn(in, walk);
}

void RunOutputs::StoreLast(ItemStore& store, const WalkReport& report) {
  for (const auto& stage : stages_) stage->StoreLast(store, report);
}

// An exception from one stage ends the loop, leaving the later ones untold.
void RunOutputs::WalkEnded(ResourceOutput& output, WalkReport& report) {
  for (const auto& stage : stages_) stage->WalkEnded(output, report);
}

}  // namespace korvane
