// Versions 800 and 810: the settings and every entry of a section are compressed blocks,
// read as streams through one InflatingReader; the loading images stay zlib blocks inside
// the settings block, sounds are stored raw and images as raw BGRA pixels.

#include <array>
#include <string>
#include <utility>

#include "layouts/fields.h"
#include "layouts/layouts.h"
#include "reading/reader_layers.h"

namespace korvane {
namespace {

// A flag, then the block when it is not 0.
bool Flag(ProjectReader& in) { return in.ReadInt32() != 0; }

void Settings(ProjectReader& in, InflatingReader& block, WalkItems& items) {
  block.Open();
  block.Skip(fields::kSettingsBeforeBar8);
  items.BeginLoading();
  const std::int32_t bar_mode = block.ReadInt32();
  items.SetLoadingBarMode(bar_mode);
  if (bar_mode == fields::kOwnBarImages) {
    if (Flag(block)) items.StoreBackBar(block, Content::Zlib());
    items.SetProgress(block);
    if (Flag(block)) items.StoreFrontBar(block, Content::Zlib());
  } else {
    items.NoBars();
  }
  items.SetProgress(block);
  if (Flag(block)) {
    if (Flag(block)) items.StoreLoadingImage(block, Content::Zlib());
  } else {
    items.NoLoadingImage();
  }
  items.SetProgress(block);

  items.BeginIcon();
  block.Skip(fields::kLoadingOptions);
  items.StoreIcon(block);
  block.Close();  // the rest of the settings leads to no media
  items.SetProgress(in);
}

// Triggers (each a compressed block, passed over whole) and constants.
void PassOverTriggersAndConstants(ProjectReader& in) {
  in.Skip(fields::kSectionVersion);
  for (std::int32_t triggers = in.ReadInt32(), i = 0; i < triggers; ++i) in.SkipString();
  in.Skip(fields::kTime);
  in.Skip(fields::kSectionVersion);
  for (std::int32_t pairs = in.ReadInt32(), i = 0; i < pairs; ++i) {
    in.SkipString();
    in.SkipString();
  }
  in.Skip(fields::kTime + fields::kSectionVersion);  // and the sounds' section version
}

// A section's entries: a count, then each entry a compressed block of its own, opened
// from `in` and closed after it, that begins with a flag saying whether the entry is
// there; `read_entry` reads a present one from `block`. The progress bar moves on after
// each entry.
template <typename ReadEntry>
void ForEachBlock(ProjectReader& in, InflatingReader& block, WalkItems& items,
                  ReadEntry read_entry) {
  for (std::int32_t entries = in.ReadInt32(), i = 0; i < entries; ++i) {
    items.EntrySlot(i);
    block.Open();
    if (Flag(block)) read_entry();
    block.Close();
    items.SetProgress(in);
  }
}

// The fields that follow an entry's name, `Size` bytes from the time of its last change
// and its version on, handed to `decode` past those two; nothing when the block ends
// inside them.
template <std::int64_t Size, typename Decode>
void EntryHead(ProjectReader& block, Decode decode) {
  if (const auto head = fields::ReadGroup<Size>(block)) {
    fields::Cursor f(head->data());
    f.Pass(fields::kTime + fields::kInt);
    decode(f);
  }
}

void Sounds(ProjectReader& in, InflatingReader& block, WalkItems& items) {
  items.BeginSounds();
  ForEachBlock(in, block, items, [&] {
    std::string name = block.ReadName();
    SoundProperties properties;
    EntryHead<fields::kSoundHead8>(block, [&](fields::Cursor f) { properties.kind = f.Int(); });
    properties.extension = fields::ReadOrSkipString(block);
    if (properties.extension) items.SoundExtensionRead(*properties.extension);
    items.BeginSound(std::move(name), block.ReadName());
    if (Flag(block)) items.StoreSound(block, Content::Raw());
    // Effects, volume, pan, preload: the last fields of the block, which the walk needs
    // for nothing else; a block that ends before them is closed as before.
    std::array<std::uint8_t, fields::kSoundTail6> tail;
    if (block.TryRead(tail.data(), tail.size())) {
      fields::SoundTail(fields::Cursor(tail.data()), properties);
    }
    items.SetSoundProperties(std::move(properties));
  });
  items.SetProgress(in);
}

void Sprite(InflatingReader& block, WalkItems& items) {
  items.BeginSprite(block.ReadName());
  SpriteProperties properties;
  EntryHead<fields::kSpriteHead8>(block, [&](fields::Cursor f) {
    properties.origin_x = f.Int();
    properties.origin_y = f.Int();
  });
  const std::int32_t frames = block.ReadInt32();
  properties.subimage_count = frames;
  items.SubimageCountRead(frames);
  for (std::int32_t frame = 0; frame < frames; ++frame) {
    block.Skip(fields::kFrameVersion8);
    const std::int32_t width = block.ReadInt32();
    const std::int32_t height = block.ReadInt32();
    if (frame == 0) {
      properties.width = width;
      properties.height = height;
    }
    // A frame of no width or height has no pixels: an empty slot.
    if (width != 0 && height != 0) {
      items.StoreSubimage(block, frame, Content::Bgra(width, height));
      items.SetProgress(block);
    }
  }
  // Mask and bounding box follow the frames, at the end of the block; a block that
  // ends before them is closed as before.
  std::array<std::uint8_t, fields::kSpriteTail8> tail;
  if (block.TryRead(tail.data(), tail.size())) {
    fields::Cursor f(tail.data());
    properties.mask_shape = f.Int();
    properties.precise_collision = *properties.mask_shape == fields::kPreciseMask8;
    properties.alpha_tolerance = f.Int();
    properties.separate_masks = f.Bool();
    properties.bounding_box_mode = f.Int();
    properties.bounding_box = f.Box();
  }
  items.SetSpriteProperties(std::move(properties));
}

void Sprites(ProjectReader& in, InflatingReader& block, WalkItems& items) {
  items.BeginSprites();
  in.Skip(fields::kSectionVersion);
  ForEachBlock(in, block, items, [&] { Sprite(block, items); });
}

void Background(InflatingReader& block, WalkItems& items) {
  items.BeginBackground(block.ReadName());
  BackgroundProperties properties;
  EntryHead<fields::kBackgroundHead8>(
      block, [&](fields::Cursor f) { properties.tiling = f.TileFields(); });
  const std::int32_t width = block.ReadInt32();
  const std::int32_t height = block.ReadInt32();
  properties.width = width;
  properties.height = height;
  items.SetBackgroundProperties(std::move(properties));
  if (width != 0 && height != 0) {
    items.StoreBackground(block, Content::Bgra(width, height));
    items.SetProgress(block);
  }
}

void Backgrounds(ProjectReader& in, InflatingReader& block, WalkItems& items) {
  items.BeginBackgrounds();
  in.Skip(fields::kSectionVersion);
  ForEachBlock(in, block, items, [&] { Background(block, items); });
}

}  // namespace

void WalkLayout8(ProjectReader& in, std::int32_t /*version*/, WalkItems& items) {
  in.Skip(fields::kHeader6 + fields::kInt);  // and the settings version
  InflatingReader block(in, items.InflateAhead());
  Settings(in, block, items);
  PassOverTriggersAndConstants(in);
  items.SetProgress(in);
  Sounds(in, block, items);
  Sprites(in, block, items);
  Backgrounds(in, block, items);
}

}  // namespace korvane
