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

// How every sprite and background entry begins: its version (not needed), width, height.
template <typename Properties>
Properties VersionAndSize(fields::Cursor& f) {
  Properties p;
  f.Pass(fields::kInt);
  p.width = f.Int();
  p.height = f.Int();
  return p;
}

// The two flags sprites and backgrounds store alike: 5.x video memory and "load only on
// use" (given as preload, turned round), 6.x/7.x smooth edges and preload.
template <typename Properties>
void MemoryFlags(fields::Cursor& f, EntryFields layout, Properties& p) {
  if (layout == EntryFields::k5) {
    f.Pass(fields::kInt);  // video memory
    p.preload = !f.Bool();
  } else {
    p.smooth_edges = f.Bool();
    p.preload = f.Bool();
  }
}

// 400: version, size, bounding box, transparent, bounding-box mode, precise, the memory
// flags, origin. 542: the same with the memory flags right after transparent.
SpriteProperties SpriteFields(fields::Cursor f, EntryFields layout) {
  SpriteProperties p = VersionAndSize<SpriteProperties>(f);
  p.bounding_box = f.Box();
  p.transparent = f.Bool();
  if (layout == EntryFields::k6) MemoryFlags(f, layout, p);
  p.bounding_box_mode = f.Int();
  p.precise_collision = f.Bool();
  if (layout == EntryFields::k5) MemoryFlags(f, layout, p);
  p.origin_x = f.Int();
  p.origin_y = f.Int();
  return p;
}

// 400: version, size, transparent, the memory flags. 543: the same, then the tiling.
BackgroundProperties BackgroundFields(fields::Cursor f, EntryFields layout) {
  BackgroundProperties p = VersionAndSize<BackgroundProperties>(f);
  p.transparent = f.Bool();
  MemoryFlags(f, layout, p);
  if (layout == EntryFields::k6) p.tiling = f.TileFields();
  return p;
}

// The entry's fields read as one group of `Size` bytes; the properties are given only when
// the file holds them all (otherwise the next field read fails, as it would have).
template <std::int64_t Size, typename Properties>
std::optional<Properties> ReadEntryFields(ProjectReader& in, EntryFields layout,
                                          Properties (*decode)(fields::Cursor, EntryFields)) {
  const auto bytes = fields::ReadGroup<Size>(in);
  if (!bytes) return std::nullopt;
  return decode(fields::Cursor(bytes->data()), layout);
}

// `count` image slots, each a marker and, unless it says there is no image, a zlib block
// that `store` stores (given the slot's number).
template <typename Store>
void ImageSlots(ProjectReader& in, WalkItems& items, std::int32_t count, Store store) {
  for (std::int32_t slot = 0; slot < count; ++slot) {
    if (in.ReadInt32() != fields::kNoImage) {
      store(slot);
      items.SetProgress(in);
    }
  }
}

}  // namespace

void Sprites(ProjectReader& in, WalkItems& items, EntryFields layout) {
  items.BeginSprites();
  in.Skip(fields::kSectionVersion);
  ForEachEntry(in, items, [&] {
    items.BeginSprite(in.ReadName());
    std::optional<SpriteProperties> properties =
        ReadEntryFields<fields::kSpriteFields>(in, layout, SpriteFields);
    const std::int32_t count = in.ReadInt32();
    if (properties) {
      properties->subimage_count = count;
      items.SetSpriteProperties(std::move(*properties));
    }
    items.SubimageCountRead(count);
    ImageSlots(in, items, count,
               [&](std::int32_t slot) { items.StoreSubimage(in, slot, Content::Zlib()); });
  });
}

void Backgrounds(ProjectReader& in, WalkItems& items, EntryFields layout) {
  items.BeginBackgrounds();
  in.Skip(fields::kSectionVersion);
  ForEachEntry(in, items, [&] {
    items.BeginBackground(in.ReadName());
    auto properties =
        layout == EntryFields::k5
            ? ReadEntryFields<fields::kBackgroundFields5>(in, layout, BackgroundFields)
            : ReadEntryFields<fields::kBackgroundFields6>(in, layout, BackgroundFields);
    if (properties) items.SetBackgroundProperties(std::move(*properties));
    ImageSlots(in, items, in.ReadInt32(),
               [&](std::int32_t) { items.StoreBackground(in, Content::Zlib()); });
  });
}

}  // namespace korvane::slots
