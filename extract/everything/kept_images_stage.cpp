/*
 * Passes the walk's sprite and background events on to a KeptImages, which holds the current entry
 * and the pixels. Begin creates it, and until then every event is ignored. A sprite's events must
 * come between its begin and its end, because the end takes the collected frames and stores the
 * motion drawn from them.
 */
#include "everything/kept_images_stage.h"

#include <span>

#include "everything/sprite_motion.h"

namespace korvane {

// Only pointers to the store and the observer are held, so both must outlive the stage's use of
// them.
void KeptImagesStage::Begin(const StageStart& start) {
  kept_ = std::make_unique<KeptImages>(start.output);
  store_ = &start.store;
  observer_ = start.observer;
}

void KeptImagesStage::SpriteBegun(std::int32_t slot, const std::string& name,
                                  const std::string& fragment) {
  if (kept_) kept_->BeginSprite(slot, name, fragment);
}

void KeptImagesStage::SubimageCountRead(std::int32_t count) {
  if (kept_) kept_->SetSubimageCount(count);
}

void KeptImagesStage::SpriteRead(const SpriteProperties& properties) {
  if (kept_) kept_->SetOrigin(properties.origin_x.value_or(0), properties.origin_y.value_or(0));
}

void KeptImagesStage::SpriteEnded() {
  SpriteFrames frames;
  // EndSprite returns false when no sprite is current, so a stray end stores nothing.
  if (kept_ && kept_->EndSprite(frames)) StoreSpriteMotion(*store_, observer_, *kept_, frames);
}

void KeptImagesStage::BackgroundBegun(std::int32_t slot, const std::string& fragment) {
  if (kept_) kept_->BeginBackground(slot, fragment);
}

void KeptImagesStage::BackgroundRead(const BackgroundProperties& properties) {
  if (kept_ && properties.tiling) kept_->SetTiling(*properties.tiling);
}

void KeptImagesStage::ImageRead(std::int32_t slot, const BlockBuffer& block, Content content,
                                bool transparent) {
  if (!kept_) return;
  const std::span<const std::uint8_t> bytes(block.data(), block.size());
  // Content of other kinds is passed over, leaving its slot unkept.
  if (content.kind == Content::Kind::Zlib) {
    kept_->KeepZlibBmp(slot, bytes, transparent);
  } else if (content.kind == Content::Kind::Bgra) {
    kept_->KeepBgra(slot, bytes, content.width, content.height);
  }
}

SourceTap* KeptImagesStage::ImageStreamBegun(std::int32_t slot, Content content) {
  // With null returned no stream was begun, and the matching end call then records nothing.
  if (!kept_ || content.kind != Content::Kind::Bgra) return nullptr;
  kept_->BeginBgraStream(slot, content.width, content.height);
  return kept_.get();
}

void KeptImagesStage::ImageStreamEnded() {
  if (kept_) kept_->EndBgraStream();
}

}  // namespace korvane
