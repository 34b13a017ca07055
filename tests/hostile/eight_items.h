#pragma once

// The project most fault-injection tests run: eight items, one of each kind, whose first
// subimage is large (200 KiB, block and content alike), so that a tiny disk fills up inside
// it and a truncation behind it is seen when the walk reads it (the reader's read-ahead is
// 64 KiB).

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gm6_fixture.h"

namespace korvane::hostile {

// Incompressible bytes: stored as they are, so the block is as large as its content.
inline fixture::Bytes Noise(std::size_t size) {
  fixture::Bytes bytes(size, '\0');
  std::uint32_t state = 88172645u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return bytes;
}

inline const fixture::Bytes kLargePicture = Noise(200 * 1024);

inline fixture::Project EightItems() {
  fixture::Project p;
  p.bar_mode = 2;
  p.back_bar = fixture::Block::Zlib("back bar");
  p.front_bar = fixture::Block::Zlib("front bar");
  p.loading_flag = 1;
  p.loading_image = fixture::Block::Zlib("loading image");
  p.icon = fixture::Block::Raw("ICON");
  p.sounds = {fixture::Sound{true, "snd_boom", "boom.wav", fixture::Block::Zlib("RIFF boom")}};
  p.sprites = {fixture::Sprite{true, "spr_hero", {fixture::Block::Zlib(kLargePicture, 0), fixture::Block::Zlib("hero 1")}, {}}};
  p.backgrounds = {fixture::Background{true, "bg_sky", {fixture::Block::Zlib("sky")}, {}}};
  return p;
}

// What the eight files hold, by path below the resource folder, in the order written.
inline const std::vector<std::pair<std::string, std::string>> kEightFiles = {
    {"Obrazy z loadingu/BackLoadingBar.bmp", "back bar"},
    {"Obrazy z loadingu/FrontLoadingBar.bmp", "front bar"},
    {"Obrazy z loadingu/LoadingImage.bmp", "loading image"},
    {"Ikona/ikona.ico", "ICON"},
    {"Soundy/snd_boom--boom.wav", "RIFF boom"},
    {"Sprity/spr_hero_0.bmp", kLargePicture},
    {"Sprity/spr_hero_1.bmp", "hero 1"},
    {"Backgroundy/bg_sky.bmp", "sky"},
};

inline const std::vector<std::string> kEightLines = {
    "Obrazy z loadingu", " Back progress bar image", " Front progress bar image", " Loading image",
    "Ikona:", " Jest.", "Soundy:", " snd_boom (boom.wav)", "Sprity:", " spr_hero", "   Subimage 0",
    "   Subimage 1", "Backgroundy:", " bg_sky"};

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

inline std::map<std::string, std::string> EightFilesExcept(const std::set<std::string>& missing) {
  std::map<std::string, std::string> files;
  for (const auto& [path, content] : kEightFiles) {
    if (!missing.count(path)) files[path] = content;
  }
  return files;
}

}  // namespace korvane::hostile
