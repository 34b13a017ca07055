#pragma once

// The properties an entry stores beside its media: what a sound, a sprite or a background
// is besides its files. Each layout reads the fields its version has; a field the version
// does not store, or that the walk could not read (the file ends inside it), stays empty.
// Booleans are stored as int32; any value other than 0 reads as true.

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

struct SoundProperties {
  // 5.x: -1 no data, 0 wave, 1 MIDI (as seen); 6.x and later: 0 normal, 1 background
  // music, 2 3-D, 3 multimedia.
  std::optional<std::int32_t> kind{};
  // The extension stored beside the data (".wav"), as stored (not made safe).
  std::optional<std::string> extension{};
  // 6.x and later: the effect flags, volume (0-1) and pan (-1-1).
  std::optional<std::int32_t> effects{};
  std::optional<double> volume{};
  std::optional<double> pan{};
  // 6.x and later store "preload"; 5.x stores "load only on use", its opposite, which is
  // given here turned round.
  std::optional<bool> preload{};
};

struct BoundingBox {
  std::int32_t left = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t top = 0;

  bool operator==(const BoundingBox&) const = default;
};

struct SpriteProperties {
  // Up to 7.x the sprite's size; 8.x stores a size per frame and none for the sprite: the
  // first frame's size stands for it (empty when it has no frames).
  std::optional<std::int32_t> width{};
  std::optional<std::int32_t> height{};
  // The subimage slots as stored (8.x: frames), empty ones included.
  std::optional<std::int32_t> subimage_count{};
  std::optional<std::int32_t> origin_x{};
  std::optional<std::int32_t> origin_y{};
  std::optional<BoundingBox> bounding_box{};
  // 0 automatic, 1 full image, 2 manual.
  std::optional<std::int32_t> bounding_box_mode{};
  // Up to 7.x: every pixel of the bottom-left pixel's colour is transparent. 8.x stores
  // alpha per pixel and no flag.
  std::optional<bool> transparent{};
  std::optional<bool> smooth_edges{};  // 6.x, 7.x
  std::optional<bool> preload{};       // up to 7.x (5.x: not "load only on use")
  // Up to 7.x the precise-collision flag; 8.x: whether the mask shape is 0 (precise).
  std::optional<bool> precise_collision{};
  // 8.x: mask shape (0 precise, 1 rectangle, 2 disk, 3 diamond), alpha tolerance and
  // separate masks per subimage.
  std::optional<std::int32_t> mask_shape{};
  std::optional<std::int32_t> alpha_tolerance{};
  std::optional<bool> separate_masks{};
};

struct Tiling {
  bool use_as_tile_set = false;
  std::int32_t tile_width = 0;
  std::int32_t tile_height = 0;
  std::int32_t horizontal_offset = 0;
  std::int32_t vertical_offset = 0;
  std::int32_t horizontal_separation = 0;
  std::int32_t vertical_separation = 0;

  bool operator==(const Tiling&) const = default;
};

struct BackgroundProperties {
  // Up to 7.x the entry's size; 8.x the size stored with its image.
  std::optional<std::int32_t> width{};
  std::optional<std::int32_t> height{};
  std::optional<bool> transparent{};   // up to 7.x, as for sprites
  std::optional<bool> smooth_edges{};  // 6.x, 7.x
  std::optional<bool> preload{};       // up to 7.x (5.x: not "load only on use")
  std::optional<Tiling> tiling{};      // 6.x and later
};

}  // namespace korvane
