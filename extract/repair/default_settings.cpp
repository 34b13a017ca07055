#include "repair/default_settings.h"

#include <array>
#include <iterator>
#include <string>

namespace korvane::repair {
namespace {

// In the order the block stores them: full screen, interpolate, no border, show cursor,
// scaling (-1: keep the aspect ratio), resizable, on top, outside colour, set resolution,
// colour depth, resolution, frequency.
constexpr std::int32_t kDisplay[12] = {0, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0};
// F4, F1, Esc, F5, F9, close as Esc: each on.
constexpr std::int32_t kKeyOn = 1;
constexpr std::int32_t kDefaultLoadingBar = 1;  // the bar the game draws itself
constexpr std::int32_t kOpaque = 255;
// 8.1 stores the uninitialised-variables option as 2 in every known file; 8.0 as 0.
constexpr std::int32_t kUninitialised80 = 0;
constexpr std::int32_t kUninitialised81 = 2;
constexpr std::int32_t kVersion81 = 810;

void PutLe(project_file::Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A whole .ico of one 16 x 16 image in 32 bits, every pixel transparent: the game and the
// project get an icon file that opens, with nothing of the lost one in it.
project_file::Bytes BlankIcon() {
  constexpr std::uint32_t kSide = 16, kPixels = kSide * kSide * 4, kMask = kSide * 4;
  constexpr std::uint32_t kInfo = 40, kImage = kInfo + kPixels + kMask, kAt = 6 + 16;
  project_file::Bytes out;
  PutLe(out, 0, 2);       // reserved
  PutLe(out, 1, 2);       // an icon
  PutLe(out, 1, 2);       // one image
  out.push_back(kSide);   // width
  out.push_back(kSide);   // height
  out.push_back(0);       // no palette
  out.push_back(0);       // reserved
  PutLe(out, 1, 2);       // planes
  PutLe(out, 32, 2);      // bits per pixel
  PutLe(out, kImage, 4);  // the image's size
  PutLe(out, kAt, 4);     // and where it begins
  PutLe(out, kInfo, 4);   // BITMAPINFOHEADER
  PutLe(out, kSide, 4);
  PutLe(out, 2 * kSide, 4);  // the height of the pixels and the mask together
  PutLe(out, 1, 2);
  PutLe(out, 32, 2);
  PutLe(out, 0, 4);  // no compression
  PutLe(out, kPixels + kMask, 4);
  for (int i = 0; i < 4; ++i) PutLe(out, 0, 4);  // resolution, colours
  out.insert(out.end(), kPixels, 0);   // BGRA, alpha 0
  out.insert(out.end(), kMask, 0xFF);  // the AND mask: transparent
  return out;
}

}  // namespace

project_file::Settings DefaultSettings8(const FormatVersion& row, std::int32_t settings_version) {
  project_file::Settings s;
  s.settings_version = settings_version;
  s.display.assign(std::begin(kDisplay), std::end(kDisplay));
  s.hide_buttons = 0;
  s.vsync = 0;
  s.disable_screensaver = 1;
  s.keys.assign(static_cast<std::size_t>(row.setting_keys), kKeyOn);
  s.priority = 0;
  s.freeze = 0;
  s.loading_bar = kDefaultLoadingBar;
  s.own_loading_image = 0;
  s.loading_transparent = 0;
  s.loading_alpha = kOpaque;
  s.loading_scale_bar = 1;
  s.icon = BlankIcon();
  // Display the errors; do not write them to a log nor abort on them.
  s.errors = {1, 0, 0, row.version >= kVersion81 ? kUninitialised81 : kUninitialised80};
  s.game_version_text = "100";
  s.changed = 0;
  s.version_numbers = std::array<std::int32_t, 4>{1, 0, 0, 0};
  s.version_texts = std::array<std::string, 4>{};
  s.info_changed = 0;
  // `block` empty: the writer lays the block out from these fields.
  return s;
}

}  // namespace korvane::repair
