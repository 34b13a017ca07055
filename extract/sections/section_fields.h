#pragma once

// Each entry's fields declared once, in the order of the entry's JSON (everything/
// section_json.h writes them) and, for the fields read here, the order the file stores them
// (ReadFields reads them). A row is one of:
//
//   Stored{key, &S::member, when, what}  read from the file where the layout has it (`when`)
//                                        and written under `key`; `what` names a string in a
//                                        failure ("a room's caption")
//   Position{key, &S::member}            written; set by the reader from where the entry
//                                        stands (its index, its depth, its entry version)
//   Derived{key, &S::Function}           written, computed from the fields read
//   Count{key, &S::member}               read, never written: the count of a list that
//                                        follows, written as the list by its own code
//   Special{hook, key, kinds}            read and written by the section's own code (a
//                                        nested list, code, a file made beside the JSON):
//                                        ReadFields and PutFields call their hook there
//   Held{hook, key, &S::member}          the same, for a member the section's code fills
//                                        (a list of the entry, its code)
//   Head{&S::entry}                      the entry's name, read and written before its
//                                        rows as EntryName's rows give it
//
// Every member of each struct has its row: a member added without one does not compile (the
// check at the end). A field the layout does not store stays an empty std::optional.
//
// Adding a field: its member in section_entries.h, its row here, its property in
// docs/everything.schema.json (tests/core/section_fields_test.cpp checks the schema against
// these rows) and its place in docs/project-format.md; the readers, the writer of the
// project file (WriteFields, project_file/), the JSON and the fixture builder
// (tests/support/gm6_fixture_sections.cpp) follow from the row.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "reading/project_reader.h"
#include "sections/field_reading.h"
#include "sections/field_writing.h"
#include "sections/section_entries.h"
#include "sections/section_versions.h"

namespace korvane::sections::fields {

// Which layouts store a field.
enum class When : std::uint8_t {
  Always,
  Eight,                // 8.x: the time of an entry's last change
  Window,               // 600 and later: the game information's window
  IsometricAndStretch,  // rooms 520 and 541: the isometric grid, the backgrounds' stretch
  PortSize,             // rooms 541: the views' port size
  Editor541,            // rooms 541: the editor's later state
  Editor5,              // rooms 500 and 520: the editor's 11 ints not named
};

// What the entry being read stores.
struct Layout {
  bool eight = false;
  bool window = false;
  bool isometric_and_stretch = false;
  bool port_size = false;
  bool editor_541 = false;

  bool Has(When when) const {
    switch (when) {
      case When::Always: return true;
      case When::Eight: return eight;
      case When::Window: return window;
      case When::IsometricAndStretch: return isometric_and_stretch;
      case When::PortSize: return port_size;
      case When::Editor541: return editor_541;
      case When::Editor5: return !editor_541;
    }
    return false;
  }
};

// What a room stores, by its entry version: 520 adds to 500 the isometric grid and the
// backgrounds' stretch; 541 the views' port size and another editor state.
struct RoomLayout {
  Layout fields;
  bool tiles_established;  // no known 5.0 or 5.1 room holds a tile
};

inline RoomLayout LayoutOfRoom(std::int32_t entry_version) {
  switch (entry_version) {
    case versions::kRoom500: return {{}, false};
    case versions::kRoom520: return {{.isometric_and_stretch = true}, true};
    default:
      return {{.isometric_and_stretch = true, .port_size = true, .editor_541 = true}, true};
  }
}

// Where a section's own code reads or writes in the middle of an entry's fields.
enum class Hook : std::uint8_t {
  Start,  // before the first row (a span's start)
  End,    // after the last row (a span's end)
  ScriptCode,
  Points,
  Moments,
  Actions,
  Events,
  EventName,
  File,  // a data file: its content (read), the file holding it (written)
  ArgumentKinds,
  Arguments,
  CodeFile,
  CodeCut,
  PictureScale,
  PictureWidth,
  PictureHeight,
  CreationCode,
  CreationCodeFile,
  CreationCodeCut,
  Backgrounds,
  Views,
  Instances,
  Tiles,
  Editor,
  TextFile,
};

// The kinds of JSON value a row writes, as the schema names them.
enum JsonKind : unsigned {
  kInteger = 1,
  kBoolean = 2,
  kNumber = 4,
  kString = 8,
  kNull = 16,
  kArray = 32,
  kObject = 64,
};

template <typename T>
struct KindsOf;
template <>
struct KindsOf<std::int32_t> : std::integral_constant<unsigned, kInteger> {};
template <>
struct KindsOf<bool> : std::integral_constant<unsigned, kBoolean> {};
// A double that is not a number or is infinite is written as a string ("NaN", ...).
template <>
struct KindsOf<double> : std::integral_constant<unsigned, kNumber | kString> {};
template <>
struct KindsOf<std::string> : std::integral_constant<unsigned, kString> {};
template <typename T, std::size_t N>
struct KindsOf<std::array<T, N>> : std::integral_constant<unsigned, kArray> {};
template <typename T>
struct KindsOf<std::vector<T>> : std::integral_constant<unsigned, kArray> {};
template <typename T>
struct KindsOf<std::optional<T>> : std::integral_constant<unsigned, KindsOf<T>::value | kNull> {};

template <typename S, typename T>
struct Stored {
  const char* key;
  T S::*member;
  When when = When::Always;
  const char* what = "a field";
  static constexpr unsigned kinds = KindsOf<T>::value;
};

template <typename S, typename T>
struct Position {
  const char* key;
  T S::*member;
  static constexpr unsigned kinds = KindsOf<T>::value;
};

template <typename S, typename T>
struct Derived {
  const char* key;
  T (S::*get)() const;
  static constexpr unsigned kinds = KindsOf<T>::value;
};

template <typename S, typename T>
struct Count {
  const char* key;
  T S::*member;
};

struct Special {
  Hook hook;
  const char* key;
  unsigned kinds;
};

template <typename S, typename T>
struct Held {
  Hook hook;
  const char* key;
  T S::*member;
  static constexpr unsigned kinds = KindsOf<T>::value;
};

template <typename S>
struct Head {
  EntryName S::*member;
};

// Deduction guides for the rows (a compiler without deduction for aggregates, as clang
// before 17, needs them spelled).
template <typename S, typename T>
Stored(const char*, T S::*) -> Stored<S, T>;
template <typename S, typename T>
Stored(const char*, T S::*, When) -> Stored<S, T>;
template <typename S, typename T>
Stored(const char*, T S::*, When, const char*) -> Stored<S, T>;
template <typename S, typename T>
Position(const char*, T S::*) -> Position<S, T>;
template <typename S, typename T>
Derived(const char*, T (S::*)() const) -> Derived<S, T>;
template <typename S, typename T>
Count(const char*, T S::*) -> Count<S, T>;
template <typename S, typename T>
Held(Hook, const char*, T S::*) -> Held<S, T>;
template <typename S>
Head(EntryName S::*) -> Head<S>;

// Each struct's rows: Rows<S>::list, a tuple.
template <typename S>
struct Rows;

template <>
struct Rows<EntryName> {
  static constexpr auto list = std::tuple{
      Stored{"name", &EntryName::name, When::Always, "a name"},
      Position{"index", &EntryName::index},
      Stored{"changed", &EntryName::changed, When::Eight},
  };
};

template <>
struct Rows<PathEntry> {
  static constexpr auto list = std::tuple{
      Head{&PathEntry::entry},
      Stored{"connection", &PathEntry::connection},
      Stored{"closed", &PathEntry::closed},
      Stored{"precision", &PathEntry::precision},
      Stored{"room", &PathEntry::room},
      Stored{"snap_x", &PathEntry::snap_x},
      Stored{"snap_y", &PathEntry::snap_y},
      Special{Hook::Points, "points", kArray},
  };
};

template <>
struct Rows<PathPoint> {
  static constexpr auto list = std::tuple{
      Position{"index", &PathPoint::index},
      Stored{"x", &PathPoint::x},
      Stored{"y", &PathPoint::y},
      Stored{"speed", &PathPoint::speed},
  };
};

template <>
struct Rows<ScriptEntry> {
  static constexpr auto list = std::tuple{
      Head{&ScriptEntry::entry},
      Held{Hook::ScriptCode, "code", &ScriptEntry::code},
  };
};

template <>
struct Rows<FontEntry> {
  static constexpr auto list = std::tuple{
      Head{&FontEntry::entry},
      Stored{"font", &FontEntry::font, When::Always, "a font's typeface"},
      Stored{"size", &FontEntry::size},
      Stored{"bold", &FontEntry::bold},
      Stored{"italic", &FontEntry::italic},
      Stored{"first", &FontEntry::first},
      Derived{"first_character", &FontEntry::FirstCharacter},
      Stored{"last", &FontEntry::last},
  };
};

template <>
struct Rows<DataFileEntry> {
  static constexpr auto list = std::tuple{
      Head{&DataFileEntry::entry},
      Stored{"file_name", &DataFileEntry::file_name, When::Always, "a data file's file name"},
      Stored{"stored", &DataFileEntry::stored},
      Special{Hook::File, "file", kString | kNull},
      Stored{"export", &DataFileEntry::export_mode},
      Stored{"flags", &DataFileEntry::flags},
  };
};

template <>
struct Rows<TimelineEntry> {
  static constexpr auto list = std::tuple{
      Head{&TimelineEntry::entry},
      Count{"moments", &TimelineEntry::moments},
      Special{Hook::Moments, "moments", kArray},
  };
};

template <>
struct Rows<TimelineMoment> {
  static constexpr auto list = std::tuple{
      Position{"index", &TimelineMoment::index},
      Stored{"position", &TimelineMoment::position},
      Special{Hook::Actions, "actions", kArray},
  };
};

template <>
struct Rows<ObjectEntry> {
  static constexpr auto list = std::tuple{
      Head{&ObjectEntry::entry},
      Stored{"sprite", &ObjectEntry::sprite},
      Stored{"solid", &ObjectEntry::solid},
      Stored{"visible", &ObjectEntry::visible},
      Stored{"depth", &ObjectEntry::depth},
      Stored{"persistent", &ObjectEntry::persistent},
      Stored{"parent", &ObjectEntry::parent},
      Stored{"mask", &ObjectEntry::mask},
      Stored{"last_event_type", &ObjectEntry::last_event_type},
      Special{Hook::Events, "events", kArray},
  };
};

// The reader takes an event's type and number from its lists' order and end marks.
template <>
struct Rows<ObjectEvent> {
  static constexpr auto list = std::tuple{
      Position{"type", &ObjectEvent::type},
      Position{"number", &ObjectEvent::number},
      Special{Hook::EventName, "name", kString},
      Special{Hook::Actions, "actions", kArray},
  };
};

template <>
struct Rows<Action> {
  static constexpr auto list = std::tuple{
      Position{"index", &Action::index},
      Stored{"library", &Action::library},
      Stored{"action", &Action::action},
      Stored{"kind", &Action::kind},
      Stored{"may_be_relative", &Action::may_be_relative},
      Stored{"question", &Action::question},
      Stored{"applies_to_shown", &Action::applies_to_shown},
      Stored{"execution", &Action::execution},
      Stored{"function", &Action::function, When::Always, "an action's function name"},
      Stored{"code", &Action::code, When::Always, "an action's code"},
      Stored{"argument_count", &Action::argument_count},
      Held{Hook::ArgumentKinds, "argument_kinds", &Action::argument_kinds},
      Stored{"applies_to", &Action::applies_to},
      Stored{"relative", &Action::relative},
      Held{Hook::Arguments, "arguments", &Action::arguments},
      Stored{"negated", &Action::negated},
      Special{Hook::CodeFile, "code_file", kString | kNull},
      Special{Hook::CodeCut, "code_cut", kBoolean},
  };
};

template <>
struct Rows<RoomEntry> {
  static constexpr auto list = std::tuple{
      Head{&RoomEntry::entry},
      Position{"entry_version", &RoomEntry::entry_version},
      Stored{"caption", &RoomEntry::caption, When::Always, "a room's caption"},
      Stored{"width", &RoomEntry::width},
      Stored{"height", &RoomEntry::height},
      Special{Hook::PictureScale, "picture_scale", kInteger | kNull},
      Special{Hook::PictureWidth, "picture_width", kInteger | kNull},
      Special{Hook::PictureHeight, "picture_height", kInteger | kNull},
      Stored{"snap_x", &RoomEntry::snap_x},
      Stored{"snap_y", &RoomEntry::snap_y},
      Stored{"isometric", &RoomEntry::isometric, When::IsometricAndStretch},
      Stored{"speed", &RoomEntry::speed},
      Stored{"persistent", &RoomEntry::persistent},
      Stored{"colour", &RoomEntry::colour},
      Stored{"draw_colour", &RoomEntry::draw_colour},
      Held{Hook::CreationCode, "creation_code", &RoomEntry::creation_code},
      Special{Hook::CreationCodeFile, "creation_code_file", kString | kNull},
      Special{Hook::CreationCodeCut, "creation_code_cut", kBoolean},
      Held{Hook::Backgrounds, "backgrounds", &RoomEntry::backgrounds},
      Stored{"views_enabled", &RoomEntry::views_enabled},
      Held{Hook::Views, "views", &RoomEntry::views},
      Special{Hook::Instances, "instances", kArray},
      Special{Hook::Tiles, "tiles", kArray},
      Special{Hook::Editor, "editor", kObject},
  };
};

template <>
struct Rows<RoomBackground> {
  static constexpr auto list = std::tuple{
      Stored{"visible", &RoomBackground::visible},
      Stored{"foreground", &RoomBackground::foreground},
      Stored{"background", &RoomBackground::background},
      Stored{"x", &RoomBackground::x},
      Stored{"y", &RoomBackground::y},
      Stored{"tile_h", &RoomBackground::tile_h},
      Stored{"tile_v", &RoomBackground::tile_v},
      Stored{"hspeed", &RoomBackground::hspeed},
      Stored{"vspeed", &RoomBackground::vspeed},
      Stored{"stretch", &RoomBackground::stretch, When::IsometricAndStretch},
  };
};

template <>
struct Rows<RoomView> {
  static constexpr auto list = std::tuple{
      Stored{"visible", &RoomView::visible},
      Stored{"x", &RoomView::x},
      Stored{"y", &RoomView::y},
      Stored{"w", &RoomView::w},
      Stored{"h", &RoomView::h},
      Stored{"port_x", &RoomView::port_x},
      Stored{"port_y", &RoomView::port_y},
      Stored{"port_w", &RoomView::port_w, When::PortSize},
      Stored{"port_h", &RoomView::port_h, When::PortSize},
      Stored{"hborder", &RoomView::hborder},
      Stored{"vborder", &RoomView::vborder},
      Stored{"hspeed", &RoomView::hspeed},
      Stored{"vspeed", &RoomView::vspeed},
      Stored{"follow", &RoomView::follow},
  };
};

template <>
struct Rows<RoomInstance> {
  static constexpr auto list = std::tuple{
      Position{"index", &RoomInstance::index},
      Stored{"x", &RoomInstance::x},
      Stored{"y", &RoomInstance::y},
      Stored{"object", &RoomInstance::object},
      Stored{"id", &RoomInstance::id},
      Held{Hook::CreationCode, "creation_code", &RoomInstance::creation_code},
      Special{Hook::CreationCodeFile, "creation_code_file", kString | kNull},
      Special{Hook::CreationCodeCut, "creation_code_cut", kBoolean},
      Stored{"locked", &RoomInstance::locked},
  };
};

template <>
struct Rows<RoomTile> {
  static constexpr auto list = std::tuple{
      Position{"index", &RoomTile::index},
      Stored{"x", &RoomTile::x},
      Stored{"y", &RoomTile::y},
      Stored{"background", &RoomTile::background},
      Stored{"tile_x", &RoomTile::tile_x},
      Stored{"tile_y", &RoomTile::tile_y},
      Stored{"w", &RoomTile::w},
      Stored{"h", &RoomTile::h},
      Stored{"depth", &RoomTile::depth},
      Stored{"id", &RoomTile::id},
      Stored{"locked", &RoomTile::locked},
  };
};

template <>
struct Rows<RoomEditor> {
  static constexpr auto list = std::tuple{
      Stored{"remember", &RoomEditor::remember},
      Stored{"width", &RoomEditor::width},
      Stored{"height", &RoomEditor::height},
      Stored{"show_grid", &RoomEditor::show_grid},
      Stored{"show_objects", &RoomEditor::show_objects},
      Stored{"show_tiles", &RoomEditor::show_tiles},
      Stored{"show_backgrounds", &RoomEditor::show_backgrounds},
      Stored{"show_foregrounds", &RoomEditor::show_foregrounds},
      Stored{"show_views", &RoomEditor::show_views},
      Stored{"delete_underlying_objects", &RoomEditor::delete_underlying_objects,
             When::Editor541},
      Stored{"delete_underlying_tiles", &RoomEditor::delete_underlying_tiles, When::Editor541},
      Stored{"tab", &RoomEditor::tab, When::Editor541},
      Stored{"scroll_x", &RoomEditor::scroll_x, When::Editor541},
      Stored{"scroll_y", &RoomEditor::scroll_y, When::Editor541},
      Stored{"other", &RoomEditor::other, When::Editor5},
  };
};

template <>
struct Rows<LastIds> {
  static constexpr auto list = std::tuple{
      Stored{"instance", &LastIds::instance},
      Stored{"tile", &LastIds::tile},
  };
};

template <>
struct Rows<GameInformation> {
  static constexpr auto list = std::tuple{
      Position{"section_version", &GameInformation::section_version},
      Stored{"colour", &GameInformation::colour},
      Stored{"separate_window", &GameInformation::separate_window},
      Stored{"caption", &GameInformation::caption, When::Window,
             "the game information's caption"},
      Stored{"left", &GameInformation::left, When::Window},
      Stored{"top", &GameInformation::top, When::Window},
      Stored{"width", &GameInformation::width, When::Window},
      Stored{"height", &GameInformation::height, When::Window},
      Stored{"show_border", &GameInformation::show_border, When::Window},
      Stored{"resizable", &GameInformation::resizable, When::Window},
      Stored{"on_top", &GameInformation::on_top, When::Window},
      Stored{"freeze", &GameInformation::freeze, When::Window},
      Stored{"changed", &GameInformation::changed, When::Eight},
      // The text, read here, is written into its own file, which the JSON names.
      Held{Hook::TextFile, "text_file", &GameInformation::text},
  };
};

template <>
struct Rows<TreeNode> {
  static constexpr auto list = std::tuple{
      Position{"depth", &TreeNode::depth},
      Stored{"status", &TreeNode::status},
      Stored{"kind", &TreeNode::kind},
      Stored{"index", &TreeNode::index},
      Stored{"name", &TreeNode::name, When::Always, "a tree node's name"},
      Stored{"children", &TreeNode::children},
  };
};

// Calls `visit(row)` for each of S's rows in order.
template <typename S, typename Visit>
constexpr void ForEachRow(Visit&& visit) {
  std::apply([&](const auto&... row) { (visit(row), ...); }, Rows<S>::list);
}

// The key of S's special row at `hook`.
template <typename S>
constexpr const char* KeyOf(Hook hook) {
  const char* key = nullptr;
  ForEachRow<S>([&](const auto& row) {
    if constexpr (requires { row.hook; }) {
      if (row.hook == hook && !key) key = row.key;
    }
  });
  return key;
}

namespace detail {

// A row where the section's own code reads and writes: Special or Held.
template <typename Row>
inline constexpr bool kAtHook = requires(const Row& row) { row.hook; };

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
void ReadValue(ProjectReader& in, T& value, const char* what) {
  if constexpr (IsOptional<T>::value) {
    typename T::value_type read{};  // the field stays empty when its reading fails
    ReadValue(in, read, what);
    value = std::move(read);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    value = read::Int(in);
  } else if constexpr (std::is_same_v<T, bool>) {
    value = read::Bool(in);
  } else if constexpr (std::is_same_v<T, double>) {
    value = read::Double(in);
  } else if constexpr (std::is_same_v<T, std::string>) {
    value = read::Text(in, what);
  } else {
    for (auto& element : value) ReadValue(in, element, what);  // a std::array
  }
}

template <typename Row>
struct IsStored : std::false_type {};
template <typename S, typename T>
struct IsStored<Stored<S, T>> : std::true_type {};
template <typename Row>
struct IsPosition : std::false_type {};
template <typename S, typename T>
struct IsPosition<Position<S, T>> : std::true_type {};
template <typename Row>
struct IsCount : std::false_type {};
template <typename S, typename T>
struct IsCount<Count<S, T>> : std::true_type {};

}  // namespace detail

// Reads S's stored fields and counts in order from `in` where `layout` stores them, calling
// `special(hook)` at each special row; positions and derived fields are left as they are.
template <typename S, typename OnSpecial>
void ReadFields(ProjectReader& in, S& s, const Layout& layout, OnSpecial&& special) {
  ForEachRow<S>([&](const auto& row) {
    using Row = std::decay_t<decltype(row)>;
    if constexpr (detail::kAtHook<Row>) {
      special(row.hook);
    } else if constexpr (detail::IsStored<Row>::value) {
      if (layout.Has(row.when)) detail::ReadValue(in, s.*row.member, row.what);
    } else if constexpr (detail::IsCount<Row>::value) {
      s.*row.member = read::Int(in);
    }
  });
}

// The same for a struct without special rows.
template <typename S>
void ReadFields(ProjectReader& in, S& s, const Layout& layout) {
  ReadFields(in, s, layout, [](Hook) {});
}

namespace detail {

template <typename T>
void WriteValue(write::FieldWriter& out, const T& value) {
  if constexpr (IsOptional<T>::value) {
    // A field the layout stores but the entry lacks (a repaired or a new one) is written
    // as its type's zero.
    WriteValue(out, value ? *value : typename T::value_type{});
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    out.Int(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.Bool(value);
  } else if constexpr (std::is_same_v<T, double>) {
    out.Double(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.Text(value);
  } else {
    for (const auto& element : value) WriteValue(out, element);  // a std::array
  }
}

}  // namespace detail

// S's stored fields and counts in the order the file stores them, where `layout` stores
// them: `value(key, value)` for each (a count as its int), `special(hook)` at each special
// row. The one order of writing: WriteFields writes the values, the fixture builder
// (tests/support/gm6_fixture_sections.cpp) writes them with the faults a test asks for.
template <typename S, typename OnValue, typename OnSpecial>
void ForEachStoredField(const S& s, const Layout& layout, OnValue&& value,
                        OnSpecial&& special) {
  ForEachRow<S>([&](const auto& row) {
    using Row = std::decay_t<decltype(row)>;
    if constexpr (detail::kAtHook<Row>) {
      special(row.hook);
    } else if constexpr (detail::IsStored<Row>::value) {
      if (layout.Has(row.when)) value(row.key, s.*row.member);
    } else if constexpr (detail::IsCount<Row>::value) {
      value(row.key, s.*row.member);
    }
  });
}

// The other direction of ReadFields: S's stored fields and counts in the same order into
// `out` where `layout` stores them, calling `special(hook)` at each special row, so that a
// field is declared once, by its row, for reading and writing.
template <typename S, typename OnSpecial>
void WriteFields(write::FieldWriter& out, const S& s, const Layout& layout,
                 OnSpecial&& special) {
  ForEachStoredField(
      s, layout, [&](const char*, const auto& value) { detail::WriteValue(out, value); },
      special);
}

template <typename S>
void WriteFields(write::FieldWriter& out, const S& s, const Layout& layout) {
  WriteFields(out, s, layout, [](Hook) {});
}

namespace detail {

// The members of an aggregate: the most initialisers it takes, each converting to any
// member's type (an optional member takes one through its own converting constructor).
struct AnyMember {
  template <typename T>
    requires(!IsOptional<T>::value)
  operator T() const;
};

template <typename S, std::size_t... I>
constexpr bool TakesInitialisers(std::index_sequence<I...>) {
  return requires { S{(void(I), AnyMember{})...}; };
}

template <typename S, std::size_t N = 32>
constexpr std::size_t MemberCount() {
  if constexpr (N == 0) {
    return 0;
  } else if constexpr (TakesInitialisers<S>(std::make_index_sequence<N>{})) {
    return N;
  } else {
    return MemberCount<S, N - 1>();
  }
}

// The rows of S that stand for one of its members.
template <typename S>
constexpr std::size_t MemberRows() {
  std::size_t rows = 0;
  ForEachRow<S>([&](const auto& row) {
    if constexpr (requires { row.member; }) ++rows;
  });
  return rows;
}

// Instantiated for a struct, fails to compile, naming it, when one of its members has no row.
template <typename S>
struct EveryMemberHasARow {
  static_assert(MemberCount<S>() == MemberRows<S>(),
                "a member of a section's struct has no row in section_fields.h");
  static constexpr bool value = true;
};

template <typename... S>
constexpr bool EveryMemberOfEachHasARow() {
  return (EveryMemberHasARow<S>::value && ...);
}

}  // namespace detail

static_assert(detail::EveryMemberOfEachHasARow<
              EntryName, PathEntry, PathPoint, ScriptEntry, FontEntry, DataFileEntry,
              TimelineEntry, TimelineMoment, ObjectEntry, ObjectEvent, Action, RoomEntry,
              RoomBackground, RoomView, RoomInstance, RoomTile, RoomEditor, LastIds,
              GameInformation, TreeNode>());

}  // namespace korvane::sections::fields
