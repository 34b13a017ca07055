#pragma once

// The project most fault-injection tests run: eight items, one of each kind, whose first
// subimage is large (200 KiB, block and content alike), so that a tiny disk fills up inside
// it and a truncation behind it is seen when the walk reads it (the reader's read-ahead is
// 64 KiB). It is made in each layout family of the format: the same items, lines and file
// names in every version; in 8.x the images are raw BGRA pixels (the large subimage 256 x
// 200 of them), written as BMP files, and the sound is stored raw.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gm6_fixture.h"

namespace korvane::hostile {

// One version of each layout family: 5.x, 6.x, 7.x (encoded from the game id on) and 8.x
// (every entry a compressed block, images as raw pixels).
inline constexpr std::int32_t kFamilyVersions[] = {530, 600, 701, 810};

inline bool IsEight(std::int32_t version) { return version >= 800; }

inline const fixture::Bytes kLargePicture = fixture::Noise(200 * 1024);
inline constexpr std::int32_t kLargeWidth = 256;  // kLargePicture as 8.x pixels
inline constexpr std::int32_t kLargeHeight = 200;

// One item's file: its path below the resource folder and what it holds (for an 8.x image,
// what fixture::BmpPixels shows of it).
using EightFile = std::pair<std::string, std::string>;

// The eight items' files in `version`, in the order written.
inline std::vector<EightFile> EightFiles(std::int32_t version = 600) {
  const auto image = [&](const fixture::Bytes& content, std::int32_t width, std::int32_t height) {
    return IsEight(version) ? fixture::ShownImage(width, height, content) : content;
  };
  const fixture::Bytes hero = IsEight(version) ? fixture::BgraPixels(2, 1) : "hero 1";
  const fixture::Bytes sky = IsEight(version) ? fixture::BgraPixels(3, 1) : "sky";
  return {
      {"Obrazy z loadingu/BackLoadingBar.bmp", "back bar"},
      {"Obrazy z loadingu/FrontLoadingBar.bmp", "front bar"},
      {"Obrazy z loadingu/LoadingImage.bmp", "loading image"},
      {"Ikona/ikona.ico", "ICON"},
      {"Soundy/snd_boom--snd_boom.wav", "RIFF boom"},
      {"Sprity/spr_hero_0.bmp", image(kLargePicture, kLargeWidth, kLargeHeight)},
      {"Sprity/spr_hero_1.bmp", image(hero, 2, 1)},
      {"Backgroundy/bg_sky.bmp", image(sky, 3, 1)},
  };
}

inline const std::vector<EightFile> kEightFiles = EightFiles();

// The eight items in `version`. The sound's stored name is what 5.x makes of its name and
// extension, so that every version gives the same line and file name.
inline fixture::Project EightItems(std::int32_t version = 600) {
  const bool eight = IsEight(version);
  const auto image = [&](const fixture::Bytes& content, int level = 6) {
    return eight ? fixture::Block::Raw(content) : fixture::Block::Zlib(content, level);
  };
  const std::vector<EightFile> files = EightFiles(600);  // the stored contents
  fixture::Project p;
  p.version = version;
  p.bar_mode = 2;
  p.back_bar = fixture::Block::Zlib(files[0].second);
  p.front_bar = fixture::Block::Zlib(files[1].second);
  p.loading_flag = 1;
  p.loading_image = fixture::Block::Zlib(files[2].second);
  p.icon = fixture::Block::Raw(files[3].second);
  p.sounds = {fixture::Sound{true, "snd_boom", "snd_boom.wav",
                             eight ? fixture::Block::Raw(files[4].second)
                                   : fixture::Block::Zlib(files[4].second)}};
  fixture::Sprite hero{true, "spr_hero", {image(kLargePicture, 0), image(files[6].second)}, {}};
  fixture::Background sky{true, "bg_sky", {image(files[7].second)}, {}};
  if (eight) {
    hero.sizes = {{kLargeWidth, kLargeHeight}, {2, 1}};
    hero.subimages[1] = image(fixture::BgraPixels(2, 1));
    sky.width = 3;
    sky.images = {image(fixture::BgraPixels(3, 1))};
  }
  p.sprites = {hero};
  p.backgrounds = {sky};
  return p;
}

inline const std::vector<std::string> kEightLines = {
    "Obrazy z loadingu", " Back progress bar image", " Front progress bar image", " Loading image",
    "Ikona:", " Jest.", "Soundy:", " snd_boom (snd_boom.wav)", "Sprity:", " spr_hero",
    "   Subimage 0", "   Subimage 1", "Backgroundy:", " bg_sky"};

// kEightLines with a note line after the line of each item named in `notes` (by its path
// below the resource folder): the reason its file was not written, e.g. "brak folderu".
inline std::vector<std::string> EightLinesWithNotes(const std::map<std::string, std::string>& notes) {
  // The index in kEightLines of each item's line, in the order of kEightFiles.
  static const std::size_t kItemLine[] = {1, 2, 3, 5, 7, 10, 11, 13};
  std::vector<std::string> lines = kEightLines;
  for (std::size_t item = kEightFiles.size(); item-- > 0;) {
    const auto note = notes.find(kEightFiles[item].first);
    if (note == notes.end()) continue;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(kItemLine[item]) + 1,
                 "   Nie zapisano: " + note->second + ".");
  }
  return lines;
}

inline std::map<std::string, std::string> EightFilesExcept(const std::set<std::string>& missing,
                                                          std::int32_t version = 600) {
  std::map<std::string, std::string> files;
  for (const auto& [path, content] : EightFiles(version)) {
    if (!missing.count(path)) files[path] = content;
  }
  return files;
}

}  // namespace korvane::hostile
