// The sections after the backgrounds, written from docs/project-format.md, version by
// version: the fixture builder's own serialisation, not the readers'. Each entry's plain
// fields are written from their rows (sections/section_fields.h), the layout they stand in
// (which versions store which fields, the lists between them) by hand here.

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "gm6_fixture.h"
#include "sections/section_fields.h"

namespace korvane::fixture {
namespace {

using namespace korvane::sections;
using fields::Hook;

std::string Key(const std::string& kind, std::size_t index) {
  return kind + "[" + std::to_string(index) + "]";
}

class SectionWriter {
 public:
  SectionWriter(ByteWriter& out, const ProjectSections& s, std::int32_t version,
                std::vector<Mark>* marks)
      : file_(out), s_(s), version_(version), marks_(marks) {}

  void Run() {
    const bool five = version_ < 600;
    const bool seven = version_ >= 700;
    const std::int32_t s8 = 800;
    EntrySection("paths", "path", Eight() ? s8 : 420, s_.paths,
                 [&](const PathItem& p, const std::string& key) { Path(p, key); });
    EntrySection("scripts", "script", Eight() ? s8 : 400, s_.scripts,
                 [&](const ScriptEntry& e, const std::string& key) {
                   Version(key, Eight() ? 800 : 400);
                   Str(key + ".code", e.code);
                 });
    if (five) {
      EntrySection("data_files", "data_file", 440, s_.data_files,
                   [&](const DataFileItem& d, const std::string& key) { DataFile(d, key); });
    } else {
      EntrySection("fonts", "font", Eight() ? s8 : 540, s_.fonts,
                   [&](const FontEntry& f, const std::string& key) {
                     Version(key, Eight() ? 800 : 540);
                     Fields(f, key, {});
                   });
    }
    EntrySection("timelines", "timeline", Eight() ? s8 : 500, s_.timelines,
                 [&](const TimelineItem& t, const std::string& key) { Timeline(t, key); });
    EntrySection("objects", "object", Eight() ? s8 : 400, s_.objects,
                 [&](const ObjectItem& o, const std::string& key) { Object(o, key); });
    EntrySection("rooms", "room", Eight() ? s8 : 420, s_.rooms,
                 [&](const RoomItem& r, const std::string& key) { Room(r, key); });
    Fields(s_.last_ids, "last_ids", {});
    AddMark("last_ids");
    if (seven) {
      EntrySection("include_files", "include_file", Eight() ? s8 : 620, s_.include_files,
                   [](const std::string&, const std::string&) {});
      Strings("extension_packages", "extension_package", 700, s_.extension_packages);
    }
    GameInformation();
    Strings("library_creation_code", "library_creation_code", 500, s_.library_creation_code);
    Version("room_order", version_ >= 700 ? 700 : version_ >= 600 ? 540 : 500);
    Cnt("room_order.count", static_cast<std::int32_t>(s_.room_order.size()));
    for (const RoomOrderItem& item : s_.room_order) Int(item.room);
    AddMark("room_order");
    for (std::size_t i = 0; i < s_.tree.size(); ++i) Fields(s_.tree[i], Key("tree.node", i), {});
    AddMark("tree");
  }

 private:
  bool Eight() const { return version_ >= 800; }

  SectionWriter& Int(std::int32_t value) {
    out().Int32(value);
    return *this;
  }
  SectionWriter& Flag(bool value) { return Int(value ? 1 : 0); }
  SectionWriter& Double(double value) {
    out().Double(value);
    return *this;
  }
  // A length, count or version as declared under `key` when a fault says so.
  std::int32_t Declared(const std::string& key, std::int32_t real) const {
    const auto lie = s_.faults.declared.find(key);
    return lie == s_.faults.declared.end() ? real : lie->second;
  }
  SectionWriter& Str(const std::string& key, const std::string& text) {
    out().Int32(Declared(key, static_cast<std::int32_t>(text.size()))).Raw(text);
    return *this;
  }
  SectionWriter& Cnt(const std::string& key, std::int32_t count) {
    return Int(Declared(key, count));
  }
  SectionWriter& Version(const std::string& key, std::int32_t version) {
    return Int(Declared(key, version));
  }

  // S's stored fields and counts from its rows, where `layout` stores them (an optional
  // field without a value as 0), calling `special(hook)` at each special row; each is
  // written as declared under "KEY.FIELD" when a fault says so (a string's length, an int).
  template <typename S, typename Special>
  void Fields(const S& s, const std::string& key, const fields::Layout& layout, Special special) {
    fields::ForEachStoredField(
        s, layout,
        [&](const char* field, const auto& value) { Value(key + "." + field, value); }, special);
  }
  template <typename S>
  void Fields(const S& s, const std::string& key, const fields::Layout& layout) {
    Fields(s, key, layout, [](Hook) {});
  }
  template <typename T>
  void Value(const std::string& key, const T& value) {
    if constexpr (fields::detail::IsOptional<T>::value) {
      Value(key, value.value_or(typename T::value_type{}));
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      Cnt(key, value);
    } else if constexpr (std::is_same_v<T, bool>) {
      Flag(value);
    } else if constexpr (std::is_same_v<T, double>) {
      Double(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      Str(key, value);
    } else {
      for (const auto& element : value) Value(key, element);  // a std::array
    }
  }

  // Where fields go: the file, or the block being written.
  ByteWriter& out() { return block_ ? *block_ : file_; }

  // A section of entries: version, count, and each slot (8.x: a compressed block) marked
  // "KIND[i]" at its end; then the section marked `section`.
  template <typename Entry, typename Body>
  void EntrySection(const std::string& section, const std::string& kind,
                    std::int32_t section_version, const std::vector<std::optional<Entry>>& slots,
                    Body body) {
    Version(section, section_version);
    Cnt(section + ".count", static_cast<std::int32_t>(slots.size()));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const std::string key = Key(kind, i);
      ByteWriter block;
      if (Eight()) block_ = &block;
      Flag(slots[i].has_value());
      if (slots[i]) {
        Fields(HeadOf(*slots[i]), key, {.eight = Eight()});
        body(*slots[i], key);
      }
      if (Eight()) {
        block_ = nullptr;
        WriteBlock(block, key);
      }
      AddMark(key);
    }
    AddMark(section);
  }

  // An include file is given by its name alone.
  static EntryName HeadOf(const std::string& name) { return {0, name, std::nullopt}; }
  template <typename Entry>
  static const EntryName& HeadOf(const Entry& e) {
    return Head(e);
  }
  static const EntryName& Head(const PathItem& p) { return p.path.entry; }
  static const EntryName& Head(const DataFileItem& d) { return d.file.entry; }
  static const EntryName& Head(const TimelineItem& t) { return t.timeline.entry; }
  static const EntryName& Head(const ObjectItem& o) { return o.object.entry; }
  static const EntryName& Head(const RoomItem& r) { return r.room.entry; }
  template <typename Entry>
  static const EntryName& Head(const Entry& e) {
    return e.entry;
  }

  // 8.x: the block's bytes (with any tail a fault adds) as one zlib block in the file.
  void WriteBlock(const ByteWriter& block, const std::string& key) {
    std::string payload = block.bytes();
    if (const auto tail = s_.faults.block_tails.find(key); tail != s_.faults.block_tails.end()) {
      payload += tail->second;
    }
    Block zlib = Block::Zlib(payload);
    if (s_.faults.wrong_checksums.count(key)) zlib.WrongAdler();
    if (s_.faults.no_checksums.count(key)) zlib.CutShort(zlib.bytes.size() - 4);
    file_.BlockOf(zlib);
  }

  void Path(const PathItem& p, const std::string& key) {
    Version(key, 530);
    Fields(p.path, key, {}, [&](Hook) {
      Cnt(key + ".points", static_cast<std::int32_t>(p.points.size()));
      for (const PathPoint& point : p.points) Fields(point, key + ".point", {});
    });
  }

  void DataFile(const DataFileItem& d, const std::string& key) {
    const DataFileEntry& e = d.file;
    Version(key, 440);
    Fields(e, key, {}, [&](Hook) {
      if (!e.stored) return;
      Block zlib = Block::Zlib(d.content);
      if (s_.faults.wrong_checksums.count(key + ".content")) zlib.WrongAdler();
      out().Int32(Declared(key + ".content", static_cast<std::int32_t>(zlib.bytes.size())));
      out().Raw(zlib.bytes);
    });
  }

  void Timeline(const TimelineItem& t, const std::string& key) {
    Version(key, 500);
    Fields(t.timeline, key, {}, [&](Hook) {
      for (std::size_t i = 0; i < t.moments.size(); ++i) {
        const MomentItem& m = t.moments[i];
        const std::string moment_key = key + Key(".moment", i);
        Fields(m.moment, moment_key, {}, [&](Hook) { ActionList(m.actions, moment_key); });
      }
    });
  }

  void ActionList(const std::vector<struct Action>& actions, const std::string& key) {
    Version(key + ".version", 400);
    Cnt(key + ".actions", static_cast<std::int32_t>(actions.size()));
    for (std::size_t j = 0; j < actions.size(); ++j) Action(actions[j], key + Key(".action", j));
  }

  void Object(const ObjectItem& o, const std::string& key) {
    Version(key, 430);
    const ObjectEntry& e = o.object;
    Fields(e, key, {}, [](Hook) {});
    for (std::int32_t type = 0; type <= e.last_event_type; ++type) {
      for (std::size_t i = 0; i < o.events.size(); ++i) {
        const EventItem& event = o.events[i];
        if (event.event.type != type) continue;
        const std::string event_key = key + Key(".event", i);
        Int(event.event.number);
        ActionList(event.actions, event_key);
      }
      Int(-1);
    }
  }

  void Action(const struct Action& a, const std::string& key) {
    Version(key, 440);
    Fields(a, key, {}, [&](Hook hook) {
      if (hook == Hook::ArgumentKinds) {
        Cnt(key + ".argument_kinds", static_cast<std::int32_t>(a.argument_kinds.size()));
        for (const std::int32_t kind : a.argument_kinds) Int(kind);
      } else if (hook == Hook::Arguments) {
        Cnt(key + ".arguments", static_cast<std::int32_t>(a.arguments.size()));
        for (std::size_t i = 0; i < a.arguments.size(); ++i) {
          Str(key + Key(".argument", i), a.arguments[i]);
        }
      }
    });
  }

  void Room(const RoomItem& item, const std::string& key) {
    const RoomEntry& r = item.room;
    Version(key, r.entry_version);
    const bool later = r.entry_version != 500;  // 520 and 541: isometric, stretch
    const bool six = r.entry_version == 541;
    const fields::Layout layout{
        .isometric_and_stretch = later, .port_size = six, .editor_541 = six};
    Fields(r, key, layout, [&](Hook hook) {
      switch (hook) {
        case Hook::CreationCode: Str(key + ".creation_code", r.creation_code); break;
        case Hook::Backgrounds:
          Cnt(key + ".backgrounds", static_cast<std::int32_t>(r.backgrounds.size()));
          for (const RoomBackground& b : r.backgrounds) Fields(b, key + ".background", layout);
          break;
        case Hook::Views:
          Cnt(key + ".views", static_cast<std::int32_t>(r.views.size()));
          for (const RoomView& v : r.views) Fields(v, key + ".view", layout);
          break;
        case Hook::Instances:
          Cnt(key + ".instances", static_cast<std::int32_t>(item.instances.size()));
          for (std::size_t i = 0; i < item.instances.size(); ++i) {
            const std::string instance_key = key + Key(".instance", i);
            Fields(item.instances[i], instance_key, layout, [&](Hook code) {
              if (code == Hook::CreationCode) {
                Str(instance_key + ".creation_code", item.instances[i].creation_code);
              }
            });
          }
          break;
        case Hook::Tiles:
          Cnt(key + ".tiles", static_cast<std::int32_t>(item.tiles.size()));
          for (const RoomTile& t : item.tiles) Fields(t, key + ".tile", layout);
          break;
        case Hook::Editor: Fields(item.editor, key + ".editor", layout); break;
        default: break;
      }
    });
  }

  void Strings(const std::string& section, const std::string& kind, std::int32_t version,
               const std::vector<ListItem>& items) {
    Version(section, version);
    Cnt(section + ".count", static_cast<std::int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) Str(Key(kind, i), items[i].text);
    AddMark(section);
  }

  void GameInformation() {
    const struct GameInformation& g = s_.game_information;
    Version("game_information", g.section_version);
    ByteWriter block;
    if (Eight()) block_ = &block;
    Fields(g, "game_information", {.eight = Eight(), .window = version_ >= 600},
           [&](Hook) { Str("game_information.text", g.text); });
    if (Eight()) {
      block_ = nullptr;
      WriteBlock(block, "game_information");
    }
    AddMark("game_information");
  }

  void AddMark(const std::string& name) {
    if (marks_) marks_->push_back({name, file_.size()});
  }

  ByteWriter& file_;
  ByteWriter* block_ = nullptr;
  const ProjectSections& s_;
  std::int32_t version_;
  std::vector<Mark>* marks_;
};

// --- The small game ---------------------------------------------------------------------

EntryName Name(std::int32_t index, const std::string& name, bool eight) {
  EntryName e{index, name, std::nullopt};
  // Days since 1899-12-30: 2012-02-03 about noon, a different minute per entry.
  if (eight) e.changed = 40942.5 + index / 1440.0;
  return e;
}

struct Action CodeAction(std::int32_t index, const std::string& code) {
  struct Action a;
  a.index = index;
  a.library = 1;
  a.action = 603;  // execute code
  a.kind = 7;
  a.applies_to_shown = true;
  a.execution = 2;
  a.argument_count = 1;
  a.argument_kinds = {1, 0, 0, 0, 0, 0, 0, 0};
  a.applies_to = -1;
  a.arguments = {code, "", "", "", "", "", "", ""};
  return a;
}

// A built-in action of library 1 with its used arguments (all eight slots written).
struct Action LibraryAction(std::int32_t index, std::int32_t id, std::vector<std::string> used,
                            std::vector<std::int32_t> kinds) {
  struct Action a;
  a.index = index;
  a.library = 1;
  a.action = id;
  a.may_be_relative = true;
  a.applies_to_shown = true;
  a.execution = 1;
  a.function = "action_" + std::to_string(id);
  a.argument_count = static_cast<std::int32_t>(used.size());
  a.argument_kinds = kinds;
  a.argument_kinds.resize(kArgumentSlots, 0);
  a.applies_to = -1;
  a.arguments = std::move(used);
  a.arguments.resize(kArgumentSlots);
  return a;
}

RoomItem Level(std::int32_t version) {
  const bool eight = version >= 800;
  RoomItem item;
  RoomEntry& r = item.room;
  r.entry = Name(0, "rm_level1", eight);
  r.entry_version = version < 530 ? 500 : version < 600 ? 520 : 541;
  const bool later = r.entry_version != 500;
  const bool six = r.entry_version == 541;
  r.caption = "Level 1";
  r.width = 640;
  r.height = 480;
  r.snap_x = 32;
  r.snap_y = 16;
  if (later) r.isometric = false;
  r.speed = 30;
  r.persistent = true;
  r.colour = 0x00C0C0C0;
  r.draw_colour = true;
  r.creation_code = "global.level = 1;";
  for (std::int32_t i = 0; i < kRoomBackgrounds; ++i) {
    RoomBackground b;
    b.visible = i == 0;
    b.foreground = i == 7;
    b.background = i == 0 ? 0 : -1;
    b.tile_h = b.tile_v = i == 0;
    b.vspeed = i == 0 ? 2 : 0;
    if (later) b.stretch = i == 1;
    r.backgrounds.push_back(b);
  }
  r.views_enabled = true;
  for (std::int32_t i = 0; i < kRoomViews; ++i) {
    RoomView v;
    v.visible = i == 0;
    v.x = i == 0 ? 32 : 0;
    v.w = 320;
    v.h = 240;
    v.port_x = i == 0 ? 0 : 8 * i;
    if (six) {
      v.port_w = 640;
      v.port_h = 480;
    }
    v.hborder = 64;
    v.vborder = 48;
    v.hspeed = v.vspeed = -1;
    v.follow = i == 0 ? 1 : -1;
    r.views.push_back(v);
  }
  item.instances = {RoomInstance{0, 64, 96, 1, 100001, "", false},
                    RoomInstance{1, 320, 448, 0, 100002, "image_speed = 0;", true}};
  if (later) {  // 5.3 stores tiles as 6.x does
    item.tiles = {RoomTile{0, 0, 464, 0, 16, 32, 16, 16, 1000000, 10000001, false},
                  RoomTile{1, 16, 464, 0, 32, 32, 16, 16, 1000000, 10000002, true}};
  }
  RoomEditor& d = item.editor;
  d.remember = true;
  d.width = 800;
  d.height = 600;
  d.show_grid = d.show_objects = d.show_tiles = d.show_backgrounds = true;
  d.show_foregrounds = false;
  d.show_views = true;
  if (six) {
    d.delete_underlying_objects = true;
    d.delete_underlying_tiles = false;
    d.tab = 2;
    d.scroll_x = 0;
    d.scroll_y = 96;
  } else {
    d.other = std::array<std::int32_t, kRoomEditorOther5>{0, 1, 1, 0, 16, 16, 1, 1, 1, 0, 0};
  }
  return item;
}

}  // namespace

void WriteSections(ByteWriter& out, const ProjectSections& sections, std::int32_t version,
                   std::vector<Mark>* marks) {
  SectionWriter(out, sections, version, marks).Run();
}

ProjectSections CompleteSections(std::int32_t version) {
  const bool five = version < 600;
  const bool seven = version >= 700;
  const bool eight = version >= 800;
  ProjectSections s;

  PathItem patrol{PathEntry{Name(0, "pth_patrol", eight), 1, true, 4, 0, 16, 16},
                  {PathPoint{0, 32, 64, 100}, PathPoint{1, 224.5, 64, 100},
                   PathPoint{2, 224.5, 160.25, 50}}};
  PathItem exit{PathEntry{Name(2, "pth_exit", eight), 1, false, 4, -1, 8, 8},
                {PathPoint{0, 0, 0, 100}}};
  s.paths = {patrol, std::nullopt, exit};

  s.scripts = {ScriptEntry{Name(0, "scr_move", eight), "x += hspeed;\r\nif (x > room_width) x = 0;"},
               std::nullopt,
               ScriptEntry{Name(2, "scr_score", eight), "score += argument0;\r\n"}};
  if (version >= 530 && five) {
    // A deleted slot, a file the game writes out on its own (export 2) and one it does not.
    DataFileEntry notes{Name(1, "dtf_notes", false), "notes.txt", true, 0, {true, true, true}};
    DataFileEntry levels{Name(2, "dtf_levels", false), "levels.dat", true, 2, {true, false, true}};
    s.data_files = {std::nullopt, DataFileItem{notes, "Level 1: 3 coins\r\nLevel 2: 5 coins\r\n"},
                    DataFileItem{levels, std::string("\x00\x01\x02\xff binary", 12)}};
  } else if (five) {
    s.data_files = {std::nullopt};
  } else {
    // 8.1 keeps 4 in the upper bits of `first`, as every 8.1 font in the corpus does.
    const std::int32_t first = version == 810 ? (4 << 24) | 32 : 32;
    s.fonts = {FontEntry{Name(0, "fnt_score", eight), "Arial", 12, true, false, first, 127}};
  }
  // Moments in every version, in the layout 8.0 files show (a code action; two actions).
  TimelineItem intro{TimelineEntry{Name(0, "tl_intro", eight), 2},
                     {MomentItem{{0, 0}, {CodeAction(0, "alarm[0] = 1;")}},
                      MomentItem{{1, 30}, {LibraryAction(0, 101, {"180", "4"}, {0, 0}),
                                           CodeAction(1, "show_message(\"go\");")}}}};
  TimelineItem quiet{TimelineEntry{Name(2, "tl_quiet", eight), 0}, {}};
  s.timelines = {intro, std::nullopt, quiet};

  ObjectItem wall{ObjectEntry{Name(0, "obj_wall", eight), 0, true, true, 0, false, -100, -1,
                              eight ? 11 : 10},
                  {}};
  // A collision with an object later in the file: named by the names read ahead.
  wall.events = {{{4, 1}, {CodeAction(0, "instance_destroy();")}}};
  ObjectItem player{ObjectEntry{Name(1, "obj_player", eight), 1, false, true, -10, true, -100, 2,
                                eight ? 11 : 10},
                    {}};
  player.events = {
      {{0, 0}, {CodeAction(0, "hp = 3;\r\nalarm[0] = room_speed;")}},
      {{2, 0}, {LibraryAction(0, 301, {"0", "30"}, {0, 0})}},  // set alarm 0 to 30
      {{3, 1}, {}},
      {{4, 0},  // collision with obj_wall: else, bounce
       {LibraryAction(0, 422, {}, {}), LibraryAction(1, 109, {"0", "1"}, {5, 3})}},
      {{5, 37}, {LibraryAction(0, 101, {"180", "4"}, {0, 0})}},
      {{7, 2}, {CodeAction(0, "score = 0;\r\nlives = 3;")}},
      {{8, 0}, {CodeAction(0, "draw_self();")}},
      {{9, 32}, {CodeAction(0, "vspeed = -8;")}},
  };
  // A condition, negated and relative, applied to another object, storing only the used
  // argument slots, as the other writer does.
  struct Action check = LibraryAction(0, 402, {"obj_wall"}, {14});
  check.question = true;
  check.negated = true;
  check.relative = true;
  check.applies_to = 0;
  check.argument_kinds = {14};
  check.arguments = {"obj_wall"};
  player.events[2].actions.push_back(check);
  if (eight) {
    player.events.push_back({{10, 'R'}, {CodeAction(0, "room_restart();")}});
    player.events.push_back({{11, 0}, {CodeAction(0, "instance_destroy();")}});
  }
  s.objects = {wall, player, std::nullopt};
  s.rooms = {Level(version)};
  s.last_ids = {100002, version < 530 ? 10000000 : 10000002};

  if (seven) {
    s.include_files = {std::nullopt};
    s.extension_packages = {ListItem{0, "GM Physics"}};
  }
  GameInformation& g = s.game_information;
  g.section_version = five ? 430 : eight ? 800 : 600;
  g.colour = 0x00E1FFFF;
  g.separate_window = seven;
  g.text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Press space to jump.\\par}";
  if (!five) {
    g.caption = "Game Information";
    g.left = -1;
    g.top = -1;
    g.width = 600;
    g.height = 400;
    g.show_border = true;
    g.resizable = true;
    g.on_top = false;
    g.freeze = true;
  }
  if (eight) g.changed = 40942.75;
  s.library_creation_code = {ListItem{0, ""}, ListItem{1, "global.debug = false;"}};
  s.room_order = {RoomOrderItem{0, 0}};

  // Roots in file order, with the resources and a group of the small game.
  auto node = [](std::int32_t depth, std::int32_t status, std::int32_t kind, std::int32_t index,
                 const std::string& name, std::int32_t children) {
    return TreeNode{depth, status, kind, index, name, children};
  };
  s.tree = {node(0, 1, 2, 0, "Sprites", 1), node(1, 3, 2, 0, "spr_hero", 0),
            node(0, 1, 3, 0, "Sounds", 1), node(1, 3, 3, 0, "snd_boom", 0),
            node(0, 1, 6, 0, "Backgrounds", 1), node(1, 3, 6, 0, "bg_sky", 0),
            node(0, 1, 8, 0, "Paths", 2), node(1, 3, 8, 0, "pth_patrol", 0),
            node(1, 3, 8, 2, "pth_exit", 0),
            node(0, 1, 7, 0, "Scripts", 2), node(1, 2, 7, 0, "movement", 1),
            node(2, 3, 7, 0, "scr_move", 0), node(1, 3, 7, 2, "scr_score", 0),
            node(0, 1, 9, 0, five ? "Data Files" : "Fonts",
                 five ? static_cast<std::int32_t>(s.data_files.size()) - 1 : 1)};
  if (!five) s.tree.push_back(node(1, 3, 9, 0, "fnt_score", 0));
  if (five && s.data_files.size() > 1) {
    s.tree.push_back(node(1, 3, 9, 1, "dtf_notes", 0));
    s.tree.push_back(node(1, 3, 9, 2, "dtf_levels", 0));
  }
  const std::vector<TreeNode> rest = {
      node(0, 1, 12, 0, "Time Lines", 2), node(1, 3, 12, 0, "tl_intro", 0),
      node(1, 3, 12, 2, "tl_quiet", 0),
      node(0, 1, 1, 0, "Objects", 2), node(1, 3, 1, 0, "obj_wall", 0),
      node(1, 3, 1, 1, "obj_player", 0),
      node(0, 1, 4, 0, "Rooms", 1), node(1, 3, 4, 0, "rm_level1", 0),
      node(0, 3, 10, 0, "Game Information", 0),
      node(0, 3, 11, 0, five ? "Game Options" : "Global Game Settings", 0)};
  s.tree.insert(s.tree.end(), rest.begin(), rest.end());
  if (seven) s.tree.push_back(node(0, 3, 13, 0, "Extension Packages", 0));
  return s;
}

}  // namespace korvane::fixture
