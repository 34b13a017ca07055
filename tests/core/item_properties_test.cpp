// The properties every layout reads beside its media, and the reads that replaced skips:
// they must leave a walk exactly where the skips did.

#include "common/item_properties.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "layouts/layouts.h"
#include "reading/reader_layers.h"

namespace korvane {
namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::ByteWriter;

// Collects what a layout hands over; stores nothing, only reads each block past.
class RecordingItems final : public WalkItems {
 public:
  std::vector<std::int32_t> bar_modes;
  std::vector<std::string> begun;  // "sound", "sprite", "background", "props:..." in order
  std::vector<SoundProperties> sounds;
  std::vector<SpriteProperties> sprites;
  std::vector<BackgroundProperties> backgrounds;

  void BeginLoading() override {}
  void SetLoadingBarMode(std::int32_t mode) override { bar_modes.push_back(mode); }
  void StoreBackBar(ProjectReader& in, Content c) override { Pass(in, c); }
  void StoreFrontBar(ProjectReader& in, Content c) override { Pass(in, c); }
  void NoBars() override {}
  void StoreLoadingImage(ProjectReader& in, Content c) override { Pass(in, c); }
  void NoLoadingImage() override {}
  void BeginIcon() override {}
  void StoreIcon(ProjectReader& in) override { Pass(in, Content::Raw()); }
  void BeginSounds() override {}
  void BeginSound(std::string, std::string) override { begun.push_back("sound"); }
  void StoreSound(ProjectReader& in, Content c) override { Pass(in, c); }
  void SetSoundProperties(SoundProperties p) override {
    begun.push_back("props:sound");
    sounds.push_back(std::move(p));
  }
  void BeginSprites() override {}
  void BeginSprite(std::string) override { begun.push_back("sprite"); }
  void StoreSubimage(ProjectReader& in, std::int32_t, Content c) override {
    begun.push_back("subimage");
    Pass(in, c);
  }
  void SetSpriteProperties(SpriteProperties p) override {
    begun.push_back("props:sprite");
    sprites.push_back(std::move(p));
  }
  void BeginBackgrounds() override {}
  void BeginBackground(std::string) override { begun.push_back("background"); }
  void StoreBackground(ProjectReader& in, Content c) override {
    begun.push_back("image");
    Pass(in, c);
  }
  void SetBackgroundProperties(BackgroundProperties p) override {
    begun.push_back("props:background");
    backgrounds.push_back(std::move(p));
  }
  void SetProgress(const ProjectReader&) override {}

 private:
  void Pass(ProjectReader& in, Content c) {
    if (c.kind == Content::Kind::Bgra) {
      in.ReadBlockOfLength(block_, in.ReadLength());
    } else {
      in.ReadBlock(block_);
    }
  }
  BlockBuffer block_;
};

void Walk(std::int32_t version, ProjectReader& in, WalkItems& items) {
  in.Skip(8);
  switch (version) {
    case 500: case 510: case 530: WalkLayout5(in, version, items); break;
    case 800: case 810: WalkLayout8(in, version, items); break;
    default: WalkLayout6(in, version, items); break;
  }
}

bool Five(std::int32_t v) { return v < 600; }
bool Eight(std::int32_t v) { return v >= 800; }

// Distinct values for every field any version stores.
SoundProperties StoredSound() {
  return {.kind = 1, .effects = 5, .volume = 0.25, .pan = -0.5, .preload = false};
}
SpriteProperties StoredSprite() {
  return {.width = 2, .height = 2, .origin_x = 3, .origin_y = -4,
          .bounding_box = BoundingBox{1, 14, 30, 2}, .bounding_box_mode = 2,
          .transparent = true, .smooth_edges = true, .preload = false,
          .precise_collision = true, .mask_shape = 1, .alpha_tolerance = 7,
          .separate_masks = true};
}
BackgroundProperties StoredBackground() {
  return {.width = 3, .height = 1, .transparent = true, .smooth_edges = true, .preload = false,
          .tiling = Tiling{true, 8, 6, 1, 2, 3, 4}};
}

fixture::Project ProjectWithProperties(std::int32_t version) {
  fixture::Project p = fixture::CompleteProject(version);
  p.sounds[0].extension = ".ogg";
  p.sounds[0].properties = StoredSound();
  p.sprites[0].width = p.sprites[0].height = 2;
  p.sprites[0].properties = StoredSprite();
  p.backgrounds[0].width = 3;
  p.backgrounds[0].height = 1;
  p.backgrounds[0].properties = StoredBackground();
  return p;
}

class ItemProperties : public ::testing::TestWithParam<std::int32_t> {
 protected:
  RecordingItems WalkBytes(const Bytes& bytes) {
    fixture::WriteFile(dir_ / "p", bytes);
    FileReader in(dir_ / "p");
    RecordingItems items;
    Walk(GetParam(), in, items);
    return items;
  }
  fixture::TempDir dir_;
};

TEST_P(ItemProperties, EachVersionGivesTheFieldsItStoresAndNoOthers) {
  const std::int32_t v = GetParam();
  const RecordingItems items = WalkBytes(fixture::Serialize(ProjectWithProperties(v)));
  EXPECT_EQ(items.bar_modes, std::vector<std::int32_t>{2});

  ASSERT_EQ(items.sounds.size(), 1u);
  const SoundProperties& sound = items.sounds[0];
  EXPECT_EQ(sound.kind, 1);
  EXPECT_EQ(sound.extension, ".ogg");
  EXPECT_EQ(sound.preload, false);  // 5.x: stored as "load only on use" = 1
  if (Five(v)) {
    EXPECT_FALSE(sound.effects || sound.volume || sound.pan);
  } else {
    EXPECT_EQ(sound.effects, 5);
    EXPECT_EQ(sound.volume, 0.25);
    EXPECT_EQ(sound.pan, -0.5);
  }

  ASSERT_EQ(items.sprites.size(), 1u);
  const SpriteProperties& sprite = items.sprites[0];
  EXPECT_EQ(sprite.width, 2);
  EXPECT_EQ(sprite.height, 2);
  EXPECT_EQ(sprite.subimage_count, 2);
  EXPECT_EQ(sprite.origin_x, 3);
  EXPECT_EQ(sprite.origin_y, -4);
  EXPECT_EQ(sprite.bounding_box, (BoundingBox{1, 14, 30, 2}));
  EXPECT_EQ(sprite.bounding_box_mode, 2);
  if (Eight(v)) {
    EXPECT_FALSE(sprite.transparent || sprite.smooth_edges || sprite.preload);
    EXPECT_EQ(sprite.mask_shape, 1);
    EXPECT_EQ(sprite.precise_collision, false);  // mask shape 1 is a rectangle
    EXPECT_EQ(sprite.alpha_tolerance, 7);
    EXPECT_EQ(sprite.separate_masks, true);
  } else {
    EXPECT_EQ(sprite.transparent, true);
    EXPECT_EQ(sprite.preload, false);
    EXPECT_EQ(sprite.precise_collision, true);
    EXPECT_EQ(sprite.smooth_edges, Five(v) ? std::nullopt : std::optional<bool>(true));
    EXPECT_FALSE(sprite.mask_shape || sprite.alpha_tolerance || sprite.separate_masks);
  }

  ASSERT_EQ(items.backgrounds.size(), 1u);
  const BackgroundProperties& background = items.backgrounds[0];
  EXPECT_EQ(background.width, 3);
  EXPECT_EQ(background.height, 1);
  if (Five(v)) {
    EXPECT_FALSE(background.tiling || background.smooth_edges);
  } else {
    ASSERT_TRUE(background.tiling);
    EXPECT_EQ(*background.tiling, (Tiling{true, 8, 6, 1, 2, 3, 4}));
  }
  if (Eight(v)) {
    EXPECT_FALSE(background.transparent || background.smooth_edges || background.preload);
  } else {
    EXPECT_EQ(background.transparent, true);
    EXPECT_EQ(background.preload, false);
  }
}

// Up to 7.x the transparent flag comes before the images that need it; in 8.x the
// sprite's fields follow its frames. A background's always precede its image.
TEST_P(ItemProperties, PropertiesFollowTheirEntrysBeginAndPrecedeWhatNeedsThem) {
  const std::int32_t v = GetParam();
  const RecordingItems items = WalkBytes(fixture::Serialize(ProjectWithProperties(v)));
  const std::vector<std::string> sprite_order =
      Eight(v) ? std::vector<std::string>{"sprite", "subimage", "subimage", "props:sprite"}
               : std::vector<std::string>{"sprite", "props:sprite", "subimage", "subimage"};
  const std::vector<std::string> expected = [&] {
    std::vector<std::string> all{"sound", "props:sound"};
    all.insert(all.end(), sprite_order.begin(), sprite_order.end());
    all.insert(all.end(), {"background", "props:background", "image"});
    return all;
  }();
  EXPECT_EQ(items.begun, expected);
}

// A file cut anywhere in the sprite entry: the walk fails, and fields are given only when
// the file held all of them (where the failure falls is the business of ReadOrSkip's test).
TEST_P(ItemProperties, AFileCutInsideTheFieldsGivesNoneOfThemAndFailsAsBefore) {
  const std::int32_t v = GetParam();
  std::vector<fixture::Mark> marks;
  const Bytes bytes = fixture::Serialize(ProjectWithProperties(v), &marks);
  const std::int64_t sprite_start = fixture::MarkOffset(marks, "sounds");
  const std::int64_t sprite_end = fixture::MarkOffset(marks, "sprite[0]");
  for (std::int64_t cut = sprite_start; cut < sprite_end; cut += Eight(v) ? 1 : 3) {
    fixture::WriteFile(dir_ / "p", bytes.substr(0, static_cast<std::size_t>(cut)));
    FileReader in(dir_ / "p");
    RecordingItems items;
    std::string failure;
    try {
      Walk(v, in, items);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    EXPECT_FALSE(failure.empty()) << cut;
    EXPECT_TRUE(items.sprites.empty() || !Eight(v)) << cut;
    for (const SpriteProperties& sprite : items.sprites) {
      // Up to 7.x: given only when all 56 bytes were there.
      EXPECT_EQ(sprite.origin_y, -4) << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, ItemProperties, ::testing::ValuesIn(fixture::kAllVersions));

// ReadOrSkip against Skip on each kind of reader, at every length around the end of the
// data: the same position afterwards, and the next read fails (or not) the same way.
enum class Layer { File, Obfuscated, Inflating };

struct Outcome {
  std::int64_t position;
  std::int64_t field_start;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

class ReadOrSkipTest : public ::testing::TestWithParam<Layer> {
 protected:
  // The bytes 0..n-1 as the reader's data, `count` of them passed over, then one int read.
  Outcome After(const Bytes& data, std::int64_t count, bool read) {
    const Layer layer = GetParam();
    Bytes file = layer == Layer::Inflating ? ByteWriter().BlockOf(Block::Zlib(data)).bytes()
                                           : data;
    if (layer == Layer::Obfuscated) {
      const auto table = ObfuscatedReader::EncodingTable(77);
      for (std::size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<char>(table[static_cast<std::uint8_t>(file[i] + i)]);
      }
    }
    fixture::WriteFile(dir_ / "r", file);
    FileReader base(dir_ / "r");
    std::optional<ObfuscatedReader> obfuscated;
    std::optional<InflatingReader> inflating;
    ProjectReader* in = &base;
    if (layer == Layer::Obfuscated) in = &obfuscated.emplace(base, 77, 0);
    if (layer == Layer::Inflating) {
      in = &inflating.emplace(base);
      inflating->Open();
    }
    Outcome outcome{};
    try {
      if (read) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
        if (in->ReadOrSkip(bytes.data(), bytes.size())) {
          // What was read is the data itself.
          EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), data.substr(0, bytes.size()));
        }
      } else {
        in->Skip(count);
      }
      outcome.position = in->Position();
      in->ReadInt32();
    } catch (const std::exception& e) {
      outcome.failure = e.what();
    }
    outcome.position = in->Position();
    outcome.field_start = in->FieldStart();
    return outcome;
  }
  fixture::TempDir dir_;
};

TEST_P(ReadOrSkipTest, EndsAndFailsExactlyWhereTheSkipDoes) {
  Bytes data;
  for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 7);
  for (const std::int64_t size : {0, 3, 40}) {
    for (std::int64_t count = 0; count <= size + 6; ++count) {
      const Bytes shown = data.substr(0, static_cast<std::size_t>(size));
      EXPECT_EQ(After(shown, count, true), After(shown, count, false))
          << "data " << size << " count " << count;
    }
  }
  // Across the readers' 64 KiB pieces.
  const auto size = static_cast<std::int64_t>(data.size());
  for (const std::int64_t count : {std::int64_t{65535}, std::int64_t{65536}, size - 4, size - 1,
                                   size, size + 1}) {
    EXPECT_EQ(After(data, count, true), After(data, count, false)) << "count " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLayer, ReadOrSkipTest,
                         ::testing::Values(Layer::File, Layer::Obfuscated, Layer::Inflating));

}  // namespace
}  // namespace korvane
