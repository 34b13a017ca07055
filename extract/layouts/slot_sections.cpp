#include "layouts/slot_sections.h"

#include <array>
#include <optional>
#include <utility>

#include "layouts/fields.h"

namespace korvane::slots {

void Loading(ProjectReader& in, WalkItems& items) {
  items.BeginLoading();
  const std::int32_t bar_mode = in.ReadInt32();
  items.SetLoadingBarMode(bar_mode);
  if (bar_mode == fields::kOwnBarImages) {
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

namespace {

// The entry's fields read as one group of their width; the properties are given only when
// the file holds them all (otherwise the next field read fails, as it would have).
template <typename Properties>
std::optional<Properties> ReadEntryFields(ProjectReader& in, EntryFields<Properties> fields) {
  std::array<std::uint8_t, kLargestEntryFields> bytes;
  if (!in.ReadOrSkip(bytes.data(), static_cast<std::size_t>(fields.size))) return std::nullopt;
  return fields.decode(fields::Cursor(bytes.data()));
}

}  // namespace

void Sprites(ProjectReader& in, WalkItems& items, EntryFields<SpriteProperties> fields) {
  items.BeginSprites();
  in.Skip(fields::kSectionVersion);
  for (std::int32_t sprites = in.ReadInt32(), i = 0; i < sprites; ++i) {
    if (in.ReadInt32() != 0) {
      items.BeginSprite(in.ReadName());
      if (auto properties = ReadEntryFields(in, fields)) {
        items.SetSpriteProperties(std::move(*properties));
      }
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

void Backgrounds(ProjectReader& in, WalkItems& items, EntryFields<BackgroundProperties> fields) {
  items.BeginBackgrounds();
  in.Skip(fields::kSectionVersion);
  for (std::int32_t backgrounds = in.ReadInt32(), i = 0; i < backgrounds; ++i) {
    if (in.ReadInt32() != 0) {
      items.BeginBackground(in.ReadName());
      if (auto properties = ReadEntryFields(in, fields)) {
        items.SetBackgroundProperties(std::move(*properties));
      }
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
