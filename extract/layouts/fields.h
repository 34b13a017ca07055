#pragma once

// Widths of the project fields the walks pass over, by name. Every version stores
// int32, bool (as int32) and double fields; the sums below are the runs of such fields
// between the ones a walk reads.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "common/format_versions.h"
#include "common/item_properties.h"
#include "reading/project_reader.h"

namespace korvane::fields {

inline constexpr std::int64_t kInt = 4;
inline constexpr std::int64_t kBool = 4;
inline constexpr std::int64_t kDouble = 8;
inline constexpr std::int64_t kTime = 8;  // a double: days since 1899-12-30
inline constexpr std::int64_t kGuid = 16;

// The value of an image slot's marker when no image follows (versions up to 7).
inline constexpr std::int32_t kNoImage = -1;
// The loading-bar mode that brings the two bar images.
inline constexpr std::int32_t kOwnBarImages = 2;

// After the signature and the version.
inline constexpr std::int64_t kHeader5 = kInt /* reserved */ + kInt /* game id */ + kGuid;
inline constexpr std::int64_t kHeader6 = kInt /* game id */ + kGuid;  // also 8.x and 701's G

// 5.x settings up to the loading-bar mode: settings version, 13 display options, hide
// caption buttons, the keys, then the ints whose meaning is not needed.
inline constexpr std::int64_t SettingsBeforeBar5(const FormatVersion& row) {
  return kInt + 13 * kInt + kBool + row.setting_keys * kBool + row.unnamed_setting_ints * kInt;
}
// 6.x/7.x settings up to the loading-bar mode: settings version, 12 display options, hide
// caption buttons, vsync, the keys, priority, freeze on focus loss.
inline constexpr std::int64_t SettingsBeforeBar6(const FormatVersion& row) {
  return kInt + 12 * kInt + kBool + kInt + row.setting_keys * kBool + kInt + kBool;
}
// The loading-bar mode's offsets in the file, as the rows' traits give them.
static_assert(2 * kInt + kHeader5 + SettingsBeforeBar5(*FindVersion(500)) == 120);
static_assert(2 * kInt + kHeader5 + SettingsBeforeBar5(*FindVersion(510)) == 120);
static_assert(2 * kInt + kHeader5 + SettingsBeforeBar5(*FindVersion(530)) == 124);
static_assert(2 * kInt + kHeader6 + SettingsBeforeBar6(*FindVersion(600)) == 112);
// 8.x settings block up to the loading-bar mode: 12 display options, hide caption
// buttons, vsync flags, disable screensaver, 6 keys, priority, freeze.
inline constexpr std::int64_t kSettingsBeforeBar8 =
    12 * kInt + kBool + kInt + kBool + 6 * kBool + kInt + kBool;

// Between the loading image and the icon: partly transparent, alpha, scale bar (where the
// row's loading_options says so).
inline constexpr std::int64_t kLoadingOptions = kBool + kInt + kBool;
// After the icon: the 4 error options.
inline constexpr std::int64_t kErrorOptions = 4 * kInt;
// 5.x/600: between the author and the information: game version (int) and last change.
inline constexpr std::int64_t kVersionAndLastChange = kInt + kTime;
// 701/8.x: 4 version numbers (major, minor, release, build).
inline constexpr std::int64_t kVersionNumbers = 4 * kInt;
inline constexpr int kVersionTexts = 4;  // company, product, copyright, description
// 600: after the included files: folder, overwrite, remove at end.
inline constexpr std::int64_t kIncludeOptions = kInt + kBool + kBool;
inline constexpr std::int64_t kSectionVersion = kInt;

// Sound entries after the name.
inline constexpr std::int64_t kSoundVersionAndKind6 = kInt + kInt;  // 600: version, kind
inline constexpr std::int64_t kSoundTail6 = kInt + kDouble + kDouble + kBool;  // effects..preload
inline constexpr std::int64_t kSoundVersion5 = kInt;                      // 440
inline constexpr std::int64_t kSoundTail5 = kInt + kInt + kBool;          // not needed; load on use
inline constexpr std::int64_t kSoundHead8 = kTime + kInt + kInt;          // time, 800, kind
inline constexpr std::int32_t kNoSound5 = -1;                             // 5.x kind: no data

// Sprite entries from the entry's version to the subimage count.
inline constexpr std::int64_t kSpriteFields = kInt /* version */ + 2 * kInt /* w, h */ +
                                              4 * kInt /* bbox */ + kBool /* transparent */ +
                                              kBool + kBool + kInt + kBool + 2 * kInt;
static_assert(kSpriteFields == 56, "5.x (400) and 6.x/7.x (542) sprites alike");
inline constexpr std::int64_t kSpriteHead8 = kTime + kInt /* 800 */ + 2 * kInt /* origin */;
inline constexpr std::int64_t kFrameVersion8 = kInt;
// After the frames: mask shape, alpha tolerance, separate masks, bounding-box mode, box.
inline constexpr std::int64_t kSpriteTail8 = kInt + kInt + kBool + kInt + 4 * kInt;
inline constexpr std::int32_t kPreciseMask8 = 0;

// Background entries from the entry's version to the has-image flag.
inline constexpr std::int64_t kBackgroundFields6 = kInt + 2 * kInt + 4 * kBool + 6 * kInt;
static_assert(kBackgroundFields6 == 52, "6.x/7.x backgrounds (543)");
inline constexpr std::int64_t kBackgroundFields5 = kInt + 2 * kInt + kBool + kInt + kBool;
inline constexpr std::int64_t kBackgroundHead8 =
    kTime + kInt /* 710 */ + kBool /* tile set */ + 6 * kInt /* tiles */ + kInt /* 800 */;

// A run of fields read as one group (ReadOrSkip), taken apart from memory in order.
class Cursor {
 public:
  explicit Cursor(const std::uint8_t* bytes) : at_(bytes) {}

  std::int32_t Int() {
    const std::int32_t value = LittleEndianInt32(at_);
    at_ += kInt;
    return value;
  }
  bool Bool() { return Int() != 0; }
  double Double() {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | at_[i];
    at_ += kDouble;
    return std::bit_cast<double>(bits);
  }
  void Pass(std::int64_t count) { at_ += count; }

  // Int32 fields one after another into the members of `into` named in `members`, in
  // their order.
  template <typename Struct, std::size_t Count>
  void Ints(Struct& into, std::int32_t Struct::* const (&members)[Count]) {
    for (const auto member : members) into.*member = Int();
  }

  // A bounding box as every version stores it: left, right, bottom, top.
  BoundingBox Box() {
    BoundingBox box;
    Ints(box, {&BoundingBox::left, &BoundingBox::right, &BoundingBox::bottom, &BoundingBox::top});
    return box;
  }
  // A background's tiling as 6.x, 7.x and 8.x store it: use as a tile set, tile width and
  // height, horizontal and vertical offset, horizontal and vertical separation.
  Tiling TileFields() {
    Tiling tiling;
    tiling.use_as_tile_set = Bool();
    Ints(tiling, {&Tiling::tile_width, &Tiling::tile_height, &Tiling::horizontal_offset,
                  &Tiling::vertical_offset, &Tiling::horizontal_separation,
                  &Tiling::vertical_separation});
    return tiling;
  }

 private:
  const std::uint8_t* at_;
};

// The last fields of a sound entry in 6.x, 7.x and 8.x (kSoundTail6): effects, volume,
// pan, preload.
inline void SoundTail(Cursor f, SoundProperties& properties) {
  properties.effects = f.Int();
  properties.volume = f.Double();
  properties.pan = f.Double();
  properties.preload = f.Bool();
}

// `Size` bytes of fields, read when the file holds them all and otherwise passed over as
// a skip of that size would (nullopt).
template <std::int64_t Size>
std::optional<std::array<std::uint8_t, Size>> ReadGroup(ProjectReader& in) {
  std::array<std::uint8_t, Size> bytes;
  if (!in.ReadOrSkip(bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

// A string the walk once skipped: its text when it is there and no longer than
// `kLongestKeptString` (a longer one is passed over unread, as before), else nullopt.
inline constexpr std::int32_t kLongestKeptString = 64 * 1024;
inline std::optional<std::string> ReadOrSkipString(ProjectReader& in) {
  const std::int32_t length = in.ReadLength();
  if (length > kLongestKeptString) {
    in.Skip(length);
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  if (!in.ReadOrSkip(reinterpret_cast<std::uint8_t*>(text.data()), text.size())) {
    return std::nullopt;
  }
  return text;
}

}  // namespace korvane::fields
