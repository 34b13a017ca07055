#pragma once

// --everything: the stage that keeps the images of the sprites and backgrounds as the walk
// stores them (KeptImages), for what is drawn from them later, and writes each sprite's
// motion (sprite_motion.h) once its last subimage is kept. The rooms' pictures and maps
// draw from the same images (SectionsStage).

#include <cstdint>
#include <memory>
#include <string>

#include "everything/kept_images.h"
#include "writing/walk_stage.h"

namespace korvane {

class KeptImagesStage final : public WalkStage {
 public:
  void Begin(const StageStart& start) override;
  void SpriteBegun(std::int32_t slot, const std::string& name,
                   const std::string& fragment) override;
  void SubimageCountRead(std::int32_t count) override;
  void SpriteRead(const SpriteProperties& properties) override;
  // The sprite read last, its subimages all kept, seen in motion.
  void SpriteEnded() override;
  void BackgroundBegun(std::int32_t slot, const std::string& fragment) override;
  void BackgroundRead(const BackgroundProperties& properties) override;
  void ImageRead(std::int32_t slot, const BlockBuffer& block, Content content,
                 bool transparent) override;
  // Pixels (8.x) are kept as they stream; a zlib block streamed is not.
  SourceTap* ImageStreamBegun(std::int32_t slot, Content content) override;
  void ImageStreamEnded() override;

  // The images kept; null before Begin.
  const KeptImages* kept() const { return kept_.get(); }

 private:
  std::unique_ptr<KeptImages> kept_;
  ItemStore* store_ = nullptr;
  WalkObserver* observer_ = nullptr;
};

}  // namespace korvane
