#pragma once

// Builds GM6 project files for tests, fuzz seeds, benchmarks and the demo project: a project
// is described in a few lines (sections, entries, names, payloads) and serialised to bytes,
// with faults injected where a test wants them.
//
// `Project::version` chooses the layout: 500, 510 and 530 (the 5.x layout), 701 (encoded
// from the game id's second byte on) and 800, 810 (every entry a compressed block, images
// as raw BGRA pixels) are written in their own layouts; every other value in the 600
// layout. The same description serialises in each, so a test builds one project and reads
// it in every version.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gm6_fixture_sections.h"
#include "common/item_properties.h"

namespace korvane::fixture {

using Bytes = std::string;  // raw bytes; names are single-byte text

// The zlib stream of `payload` (zlib format, default window, no dictionary).
Bytes Deflate(const Bytes& payload, int level = 6);
// The zlib stream of `payload` at level 6 with a preset dictionary, which a reader must be
// given before it can inflate it.
Bytes DeflateWithDictionary(const Bytes& payload, const Bytes& dictionary);
// What zlib inflates from `zlib_stream` in one call, at most `at_most` bytes: for a stream cut
// short, what its available bytes give.
Bytes InflateWhatIsThere(const Bytes& zlib_stream, std::size_t at_most);

// A block as stored: an int32 length and the bytes after it.
struct Block {
  Bytes bytes;
  std::optional<std::int32_t> declared_length;  // the length field, when it lies

  static Block Raw(Bytes payload);
  static Block Zlib(const Bytes& payload, int level = 6);

  // Faults, each returning the block for chaining.
  Block& DamageHeader();                // the two-byte zlib header fails its check
  Block& WrongAdler();                  // the Adler-32 trailer does not match
  Block& CutShort(std::size_t keep);    // only the first `keep` bytes of the stream remain
  Block& Trailing(const Bytes& extra);  // bytes after the end of the stream
  Block& DeclareLength(std::int32_t n); // the length field says n (negative, oversized, ...)
};

// A slot or marked field: nullopt is the marker -1 (no image); a block is preceded by
// `kPresentMarker`.
using Slot = std::optional<Block>;
inline constexpr std::int32_t kPresentMarker = 1;

struct Sound {
  bool present = true;
  Bytes name;
  Bytes stored_name;          // 5.x stores no file name, only the extension
  std::optional<Block> data;  // nullopt: the data flag is 0 (5.x: the kind is -1)
  Bytes extension = ".wav";
  // The fields beside the data, written as values where the layout stores them (an empty
  // field as 0); nullopt: the loud filler the walk used to pass over.
  std::optional<SoundProperties> properties = std::nullopt;
};

struct Sprite {
  bool present = true;
  Bytes name;
  std::vector<Slot> subimages;
  std::optional<std::int32_t> declared_count;  // the subimage count, when it lies
  // The size written with each subimage. In 8.x a slot's block is the raw pixel blob
  // (give it width * height * 4 bytes, or not, to test the mismatch) and an absent slot
  // is a frame of width and height 0.
  std::int32_t width = 1;
  std::int32_t height = 1;
  // 8.x: the sizes of the first slots, each its own; the later ones are width x height.
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {};
  // As for sounds. The frames' sizes in 8.x stay `width` and `height`.
  std::optional<SpriteProperties> properties = std::nullopt;
  // Empty slots after `subimages` (before 8.0 the marker -1, in 8.x frames of width and
  // height 0), counted in the subimage count: millions of them cost no memory to describe.
  std::int32_t empty_slots_after = 0;
  // 8.x: after those, this many frames of 1 x 1 pixels whose blob is empty: damaged items,
  // an empty file each, at a few bytes of the project file apiece.
  std::int32_t damaged_frames_after = 0;
};

struct Background {
  bool present = true;
  Bytes name;
  std::vector<Slot> images;
  std::optional<std::int32_t> declared_count;  // the has-image flag read as a count
  // As for sprites. In 8.x a background holds exactly one image (the first slot; an
  // empty one is written as width and height 0).
  std::int32_t width = 1;
  std::int32_t height = 1;
  // As for sounds. The image's size in 8.x stays `width` and `height`.
  std::optional<BackgroundProperties> properties = std::nullopt;
};

struct Project {
  std::int32_t signature = 1234321;
  std::int32_t version = 600;

  std::int32_t bar_mode = 0;  // the bar markers and images are present only when this is 2
  Slot back_bar;
  Slot front_bar;
  std::int32_t loading_flag = 0;  // the marker and image are present only when this is not 0
  Slot loading_image;
  Block icon = Block::Raw("ICON");

  // Settings between the icon and the sounds that the walk passes over.
  Bytes stretch_first;
  Bytes stretch_second;
  std::vector<std::pair<Bytes, Bytes>> stretch_pairs;
  std::vector<Bytes> stretch_entries;

  std::vector<Sound> sounds;
  std::optional<std::int32_t> declared_sound_count;
  std::vector<Sprite> sprites;
  std::optional<std::int32_t> declared_sprite_count;
  std::vector<Background> backgrounds;
  std::optional<std::int32_t> declared_background_count;

  // The sections after the backgrounds (paths to the resource tree), written right after
  // the last background entry (and its "end" mark) in the version's layout; none when
  // nullopt, as the walk reads nothing after the backgrounds.
  std::optional<ProjectSections> sections;

  Bytes trailing;  // after the last background entry (and the sections); never read

  // 701 only: the junk before and after the seed (in int32s) and the seed.
  std::int32_t junk_before_seed = 3;
  std::int32_t junk_after_seed = 2;
  std::int32_t seed = 2147483647;
};

// The format versions the builder writes in their own layouts, 600 among them.
inline constexpr std::int32_t kAllVersions[] = {500, 510, 530, 600, 701, 800, 810};

// Where things end in the serialised file: one mark per point at which the walk moves the
// progress bar, in file order, named like "bars.back", "sound[0]", "sprite[1].slot[2]".
// In 8.x a point inside a compressed block is marked at the block's end (where the walk
// stands there depends on how far the inflater has read ahead, but never beyond it).
struct Mark {
  std::string name;
  std::int64_t offset;
};

Bytes Serialize(const Project& project, std::vector<Mark>* marks = nullptr);

// The offset of the mark called `name`; throws std::out_of_range when there is none.
std::int64_t MarkOffset(const std::vector<Mark>& marks, const std::string& name);

// Little-endian writer for hand-made files.
class ByteWriter {
 public:
  ByteWriter& Int32(std::int32_t value);
  ByteWriter& Double(double value);
  ByteWriter& Raw(const Bytes& bytes);
  ByteWriter& Filler(std::size_t count);  // bytes the walk skips: a loud non-zero pattern
  ByteWriter& String(const Bytes& text);  // int32 length and the bytes
  ByteWriter& BlockOf(const Block& block);
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Writes `sections` in the layout of `version` to `out` (Serialize does, after the
// backgrounds), marking each entry or slot "KIND[i]" at its end (8.x: its block's end) and
// each section by its name ("paths", "last_ids", "game_information", "tree", ...).
void WriteSections(ByteWriter& out, const ProjectSections& sections, std::int32_t version,
                   std::vector<Mark>* marks);

// A project with every section filled: both bars, the loading image, an icon, one sound,
// a sprite with two subimages and a background, as in a typical small game.
Project CompleteProject();

// The log of a walk of CompleteProject, each line with its style as RecordingWindow's
// StyledLog shows it ("bold:Ikona:"); the sound's line shows `stored_name`.
std::vector<std::string> CompleteProjectLog(const std::string& stored_name);

// The same project for `version`: for 8.x the sprite and background blocks hold raw BGRA
// pixels of their size (a 2 x 2 sprite, a 3 x 1 background) and the sound is stored raw.
Project CompleteProject(std::int32_t version);

// `size` bytes that do not compress (xorshift from `seed`): a zlib block of them is as large
// as they are.
Bytes Noise(std::size_t size, std::uint32_t seed = 88172645u);

// `width` x `height` BGRA pixels, top row first, each pixel different.
Bytes BgraPixels(std::int32_t width, std::int32_t height);

// What a 32-bit BMP with a BITMAPV5HEADER and bottom-up rows shows, as "W x H: " and its
// BGRA pixels top row first, to compare with the pixels an image was stored as; "not a
// 32-bit BMP of its size: N bytes" when its headers do not describe exactly the bytes
// that follow them.
Bytes BmpPixels(const Bytes& bmp);
// What BmpPixels gives for the BMP of `pixels` (width x height BGRA, top row first).
Bytes ShownImage(std::int32_t width, std::int32_t height, const Bytes& pixels);

// Files and folders for tests.
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Makes the folder and every folder above it that is missing.
void MakeFolders(const std::string& path);
// Every file below `root` with its bytes, by relative path; none when it does not exist.
std::map<std::string, Bytes> FilesBelow(const std::string& root);
// Everything below `root`, by relative path: "folder", "link to TARGET" or "file: CONTENT".
std::map<std::string, std::string> ListTree(const std::string& root);

// A fresh folder, removed with everything in it: under the system's temporary folder, or in
// `parent` with a name of `prefix` and six random characters.
class TempDir {
 public:
  TempDir();
  TempDir(const std::string& parent, const std::string& prefix);
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

}  // namespace korvane::fixture
