#include "layouts/slot_sections.h"

#include "layouts/fields.h"

namespace korvane::slots {

void Loading(ProjectReader& in, WalkItems& items) {
  items.BeginLoading();
  if (in.ReadInt32() == fields::kOwnBarImages) {
    if (in.ReadInt32() != fields::kNoImage) items.StoreBackBar(in, Content::Zlib());
    items.SetProgress(in);
    if (in.ReadInt32() != fields::kNoImage) items.StoreFrontBar(in, Content::Zlib());
  } else {
    items.NoBars();
  }
  items.SetProgress(in);
  if (in.ReadInt32() != 0) {
    if (in.ReadInt32() != fields::kNoImage) items.StoreLoadingImage(in, Content::Zlib());
  } else {
    items.NoLoadingImage();
  }
  items.SetProgress(in);
}

void Sprites(ProjectReader& in, WalkItems& items, std::int64_t fields) {
  items.BeginSprites();
  in.Skip(fields::kSectionVersion);
  for (std::int32_t sprites = in.ReadInt32(), i = 0; i < sprites; ++i) {
    if (in.ReadInt32() != 0) {
      items.BeginSprite(in.ReadName());
      in.Skip(fields);
      for (std::int32_t count = in.ReadInt32(), slot = 0; slot < count; ++slot) {
        if (in.ReadInt32() != fields::kNoImage) {
          items.StoreSubimage(in, slot, Content::Zlib());
          items.SetProgress(in);
        }
      }
    }
    items.SetProgress(in);
  }
}

void Backgrounds(ProjectReader& in, WalkItems& items, std::int64_t fields) {
  items.BeginBackgrounds();
  in.Skip(fields::kSectionVersion);
  for (std::int32_t backgrounds = in.ReadInt32(), i = 0; i < backgrounds; ++i) {
    if (in.ReadInt32() != 0) {
      items.BeginBackground(in.ReadName());
      in.Skip(fields);
      for (std::int32_t count = in.ReadInt32(), image = 0; image < count; ++image) {
        if (in.ReadInt32() != fields::kNoImage) {
          items.StoreBackground(in, Content::Zlib());
          items.SetProgress(in);
        }
      }
    }
    items.SetProgress(in);
  }
}

}  // namespace korvane::slots
