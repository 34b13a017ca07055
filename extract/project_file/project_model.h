#pragma once

// A whole project file as plain data: every field of every entry of every section, the
// media included, as the file stores it, so that WriteProject (project_writer.h) writes an
// undamaged file back byte for byte. Fields whose meaning is not established are kept as
// the int32 the file stores (a bool field too, where the readers do not check it), so
// nothing read is changed by keeping it.
//
// Compressed data is kept as stored: a zlib block's bytes (without its length) are copied
// back as they are. In 8.x every entry of a section, the settings and the game information
// are blocks of their own: the model holds each block's stored bytes (`Block8::stored`)
// beside the fields read from it; the writer copies the stored bytes when there are any and
// otherwise lays out the fields and compresses them (a repaired or a new entry).
//
// ReadProjectModel (model_reader.h) fills the model as far as the file can be read and says
// where and why it stopped (ModelReading::stop); what was read whole before that point is
// in the model, the part being read when it stopped is marked so (`whole` false, or the
// part named in the stop), and the parts after it are left empty (`read` false).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/format_versions.h"
#include "sections/section_entries.h"

namespace korvane::project_file {

using Bytes = std::vector<std::uint8_t>;

// --- Blocks ------------------------------------------------------------------------------

// A zlib block's stored bytes (the length is written from their size). `inflates` is false
// when the stream was found damaged or cut (the model reader tried it); such a block is kept
// as stored too.
struct ZlibBlock {
  Bytes stored;
  bool inflates = true;
  bool operator==(const ZlibBlock&) const = default;
};

// An image slot up to 7.0: a marker (-1: nothing follows; any other value, 10 in every
// known file, a zlib block follows holding a whole .bmp).
inline constexpr std::int32_t kNoImageMarker = -1;
inline constexpr std::int32_t kImageMarker = 10;
struct ImageSlot {
  std::int32_t marker = kNoImageMarker;
  ZlibBlock block;  // empty when the marker is kNoImageMarker
  bool operator==(const ImageSlot&) const = default;
};

// 8.x: an image inside the settings block: a flag (0: nothing follows), then a zlib block.
struct FlaggedBlock {
  std::int32_t flag = 0;
  ZlibBlock block;  // empty when the flag is 0
  bool operator==(const FlaggedBlock&) const = default;
};

// 8.x: how an entry's (or the settings', the game information's) own block was stored.
// `stored` holds the block's bytes as read; empty for a block that the writer is to lay out
// from the fields and compress. `ending` says how its stream ended after the fields.
struct Block8 {
  Bytes stored;
  sections::BlockEnding ending = sections::BlockEnding::Exact;
  bool operator==(const Block8&) const = default;
};

// --- Header ------------------------------------------------------------------------------

struct Header {
  std::int32_t version = 0;
  std::int32_t reserved = 0;  // 5.x: the int after the version (0 in every file)
  // 701: the two runs of junk words around the seed (their counts are stored before them)
  // and the seed of the encoding of every byte from the game id's second on.
  std::vector<std::int32_t> junk_before_seed;
  std::vector<std::int32_t> junk_after_seed;
  std::int32_t seed = 0;
  std::int32_t game_id = 0;
  std::array<std::uint8_t, 16> guid{};
  bool operator==(const Header&) const = default;
};

// --- Settings ----------------------------------------------------------------------------

struct Constant {
  std::string name;
  std::string value;
  bool operator==(const Constant&) const = default;
};

// The game settings of every version; a field the version does not store is empty (an
// empty vector or optional). Bools are kept as the int32 stored.
struct Settings {
  std::int32_t settings_version = 0;
  std::vector<std::int32_t> display;  // 13 ints (5.x), 12 (later)
  std::int32_t hide_buttons = 0;
  std::optional<std::int32_t> vsync;                // 600 and later
  std::optional<std::int32_t> disable_screensaver;  // 8.x
  std::vector<std::int32_t> keys;                   // 4 or 6 (row.setting_keys)
  std::vector<std::int32_t> unnamed;                // 5.x: 3 or 4 ints not named
  std::optional<std::int32_t> priority;             // 600 and later
  std::optional<std::int32_t> freeze;               // 600 and later
  std::int32_t loading_bar = 0;                     // 2: own bar images follow
  // Up to 7.0 the bar images and the loading image are image slots; in 8.x flagged blocks.
  ImageSlot back_bar, front_bar, loading_image;
  FlaggedBlock back_bar8, front_bar8, loading_image8;
  std::int32_t own_loading_image = 0;  // 1: the loading image's slot (8.x: flag) follows
  std::optional<std::int32_t> loading_transparent;  // where row.loading_options
  std::optional<std::int32_t> loading_alpha;
  std::optional<std::int32_t> loading_scale_bar;
  Bytes icon;  // a blob: the .ico file
  std::array<std::int32_t, 4> errors{};  // display, write, abort, uninitialised
  std::string author;
  std::optional<std::int32_t> game_version_number;  // up to 600
  std::optional<std::string> game_version_text;     // 701, 8.x
  double changed = 0;
  std::string information;
  std::vector<Constant> constants;  // 5.3, 600, 701 (8.x: Constants8)
  // 600: the included files and their options.
  std::vector<std::string> include_files;
  std::optional<std::int32_t> include_folder;
  std::optional<std::int32_t> include_overwrite;
  std::optional<std::int32_t> include_remove;
  // 701, 8.x: major, minor, release, build; company, product, copyright, description.
  std::optional<std::array<std::int32_t, 4>> version_numbers;
  std::optional<std::array<std::string, 4>> version_texts;
  std::optional<double> info_changed;  // 8.x: the block's last field
  Block8 block;                        // 8.x: the settings' block
  bool operator==(const Settings&) const = default;
};

// --- 8.x triggers and constants ----------------------------------------------------------

struct Trigger {
  bool exists = false;
  std::int32_t version = 0;  // 800
  std::string name;
  std::string condition;
  std::int32_t moment = 0;
  std::string constant;
  Block8 block;
  bool operator==(const Trigger&) const = default;
};

struct Triggers8 {
  std::int32_t section_version = 0;
  std::vector<Trigger> triggers;
  double changed = 0;
  bool operator==(const Triggers8&) const = default;
};

struct Constants8 {
  std::int32_t section_version = 0;
  std::vector<Constant> constants;
  double changed = 0;
  bool operator==(const Constants8&) const = default;
};

// --- Media -------------------------------------------------------------------------------

struct Sound {
  std::int32_t version = 0;  // 440, 600, 800
  std::int32_t kind = 0;     // 5.x: -1 no data
  std::string extension;
  std::optional<std::string> file_name;  // 600 and later
  std::optional<std::int32_t> has_data;  // 600 and later
  // Up to 7.0 the sound file as a zlib block; in 8.x the raw file (`raw`).
  ZlibBlock data;
  Bytes raw;
  // 5.x: two ints not named and "load only on use".
  std::optional<std::array<std::int32_t, 3>> tail5;
  // 600 and later: effects, volume, pan, preload.
  std::int32_t effects = 0;
  double volume = 0;
  double pan = 0;
  std::int32_t preload = 0;
  bool operator==(const Sound&) const = default;
};

// A sprite's frame in 8.x: its version (800), size and raw BGRA pixels (w * h * 4 bytes,
// none when either is 0).
struct Frame8 {
  std::int32_t version = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Bytes pixels;
  bool operator==(const Frame8&) const = default;
};

struct Sprite {
  std::int32_t version = 0;  // 400, 542, 800
  // Up to 7.0: the 13 ints from the size to the origin, in the order the version stores
  // them (5.x: w, h, 4 box, transparent, box mode, precise, video memory, load on use,
  // origin x, y; 6.x: w, h, 4 box, transparent, smooth edges, preload, box mode, precise,
  // origin x, y), then the image slots.
  std::array<std::int32_t, 13> fields{};
  std::vector<ImageSlot> slots;
  // 8.x: origin, frames, then mask shape, alpha tolerance, separate masks, box mode, box.
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  std::vector<Frame8> frames;
  std::array<std::int32_t, 8> tail8{};
  bool operator==(const Sprite&) const = default;
};

struct Background {
  std::int32_t version = 0;  // 400, 543, 710
  // Up to 7.0: the ints from the size to the has-image flag's predecessor (5.x: w, h,
  // transparent, video memory, load on use; 6.x: w, h, transparent, smooth edges, preload,
  // tile set, 6 tile ints), then the has-image flag, read as a count of slots.
  std::vector<std::int32_t> fields;
  std::int32_t has_image = 0;
  std::vector<ImageSlot> slots;
  // 8.x: tile set and the 6 tile ints, then the image: its version (800), size, pixels.
  std::array<std::int32_t, 7> tiling8{};
  Frame8 image8;
  bool operator==(const Background&) const = default;
};

// --- Entries of a section ----------------------------------------------------------------

// A slot of a section of entries: a deleted slot (`exists` false) or a present entry.
// `whole` is false for the entry the reading stopped in (its fields read so far are kept).
template <typename Entry>
struct Slot {
  bool exists = false;
  sections::EntryName name;  // index, name, 8.x time of the last change
  Entry entry{};
  Block8 block;  // 8.x
  bool whole = true;
  bool operator==(const Slot&) const = default;
};

template <typename Entry>
struct EntrySection {
  bool read = false;  // the section was reached
  std::int32_t section_version = 0;
  std::vector<Slot<Entry>> slots;  // as many as the stored count (fewer when cut)
  std::int32_t count = 0;          // as stored
  bool operator==(const EntrySection&) const = default;
};

struct Path {
  sections::PathEntry fields;  // its `entry` is unused: the slot holds the name
  std::vector<sections::PathPoint> points;
  bool operator==(const Path&) const = default;
};

struct Script {
  std::string code;
  bool operator==(const Script&) const = default;
};

struct DataFile {
  sections::DataFileEntry fields;
  ZlibBlock content;  // when fields.stored
  bool operator==(const DataFile&) const = default;
};

struct Font {
  sections::FontEntry fields;
  bool operator==(const Font&) const = default;
};

struct Moment {
  sections::TimelineMoment fields;
  std::vector<sections::Action> actions;
  bool operator==(const Moment&) const = default;
};

struct Timeline {
  std::vector<Moment> moments;
  bool operator==(const Timeline&) const = default;
};

struct Event {
  sections::ObjectEvent fields;  // type and number
  std::vector<sections::Action> actions;
  bool operator==(const Event&) const = default;
};

struct Object {
  sections::ObjectEntry fields;
  std::vector<Event> events;  // in file order: by type, then as stored
  bool operator==(const Object&) const = default;
};

// An include file (701, 8.x): no known file holds one, so its layout is not known and a
// present one is refused; a section of them holds only deleted slots.
struct IncludeFile {
  bool operator==(const IncludeFile&) const = default;
};

struct Room {
  sections::RoomEntry fields;  // entry_version says which optional fields are stored
  std::vector<sections::RoomInstance> instances;
  std::vector<sections::RoomTile> tiles;
  sections::RoomEditor editor;
  bool operator==(const Room&) const = default;
};

// A section of strings or ints after the rooms.
template <typename Item>
struct ListSection {
  bool read = false;
  std::int32_t section_version = 0;
  std::vector<Item> items;
  bool operator==(const ListSection&) const = default;
};

struct GameInformation {
  bool read = false;
  sections::GameInformation fields;
  Block8 block;  // 8.x
  bool operator==(const GameInformation&) const = default;
};

struct ResourceTree {
  bool read = false;
  // The nodes depth first, as stored: each node's `children` nodes follow it.
  std::vector<sections::TreeNode> nodes;
  bool operator==(const ResourceTree&) const = default;
};

// --- The project -------------------------------------------------------------------------

struct ProjectModel {
  const FormatVersion* row = nullptr;  // the table's row of header.version
  Header header;
  bool settings_read = false;
  Settings settings;
  std::optional<Triggers8> triggers;    // 8.x
  std::optional<Constants8> constants;  // 8.x
  EntrySection<Sound> sounds;
  EntrySection<Sprite> sprites;
  EntrySection<Background> backgrounds;
  EntrySection<Path> paths;
  EntrySection<Script> scripts;
  EntrySection<DataFile> data_files;  // 5.x
  EntrySection<Font> fonts;           // 600 and later
  EntrySection<Timeline> timelines;
  EntrySection<Object> objects;
  EntrySection<Room> rooms;
  std::optional<sections::LastIds> last_ids;
  EntrySection<IncludeFile> include_files;      // 701, 8.x (deleted slots only)
  ListSection<std::string> extension_packages;  // 701, 8.x
  GameInformation game_information;
  ListSection<std::string> library_creation_code;
  ListSection<std::int32_t> room_order;
  ResourceTree tree;
  bool operator==(const ProjectModel&) const = default;
};

}  // namespace korvane::project_file
