#include "sections/section_readers.h"

#include <string>
#include <utility>
#include <vector>

#include "sections/field_reading.h"
#include "sections/section_fields.h"
#include "sections/section_versions.h"

namespace korvane::sections::detail {
namespace {

using read::Bool;
using read::Int;
using read::Text;
using read::Version;
namespace v = versions;
using fields::Hook;
using fields::ReadFields;

constexpr char kMoreArguments[] = "akcja o więcej niż 8 argumentach";

// How a present entry opens after its flag: its name and, in 8.x, the time of its last
// change.
EntryName ReadEntryName(ProjectReader& e, bool eight, std::int32_t index) {
  EntryName name;
  name.index = index;
  ReadFields(e, name, {.eight = eight});
  return name;
}

// A section of entries: its version, its count, and each entry behind a flag saying
// whether it is there; `read_entry(e, name)` reads a present one's fields after its name
// from `e`. In 8.x each entry is a block of its own, read to its end: what the block
// holds after the fields, or a stream damaged after them, is reported (DamagedBlock) and
// the next block is read from where the stored length puts it.
template <typename ReadEntry>
void EntrySection(Reading& r, Section section, std::int32_t section_version,
                  ReadEntry read_entry) {
  const std::string what = std::string(SectionName(section)) + " section version";
  Version(r.in, section_version, what.c_str());
  const std::int32_t count = r.in.ReadInt32();
  r.items.BeginSection(section, count);
  for (std::int32_t index = 0; index < count; ++index) {
    ProjectReader& e = r.Eight() ? static_cast<ProjectReader&>(*r.blocks) : r.in;
    if (r.Eight()) r.blocks->Open();
    const bool present = Bool(e);
    if (present) read_entry(e, ReadEntryName(e, r.Eight(), index));
    if (r.Eight()) {
      const BlockEnding ending = read::EndOfBlock(*r.blocks);
      r.blocks->Close();
      if (ending != BlockEnding::Exact) r.items.DamagedBlock(section, index, ending);
    }
    if (present) r.items.EndEntry(section, index);
    r.items.SetProgress(r.in);
  }
  r.items.EndSection(section);
}

// A section of strings (extension packages, library creation code): its version, a count
// and the strings, each handed to `hand_out`.
template <typename HandOut>
void StringSection(Reading& r, Section section, std::int32_t section_version, const char* what,
                   HandOut hand_out) {
  const std::string version_name = std::string(SectionName(section)) + " version";
  Version(r.in, section_version, version_name.c_str());
  const std::int32_t count = r.in.ReadInt32();
  r.items.BeginSection(section, count);
  for (std::int32_t index = 0; index < count; ++index) {
    ListItem item;
    item.index = index;
    item.text = Text(r.in, what);
    hand_out(item);
  }
  r.items.EndSection(section);
  r.items.SetProgress(r.in);
}

// --- Objects ---------------------------------------------------------------------------

Action ReadAction(ProjectReader& e, std::int32_t index, SectionItems& items) {
  Version(e, v::kAction, "action version");
  Action a;
  a.index = index;
  ReadFields(e, a, {}, [&](Hook hook) {
    if (hook == Hook::ArgumentKinds) {
      const std::int32_t kinds = read::Count(e, kArgumentSlots, "an action's argument kinds",
                                             kMoreArguments);
      for (std::int32_t i = 0; i < kinds; ++i) a.argument_kinds.push_back(Int(e));
    } else if (hook == Hook::Arguments) {
      const std::int32_t arguments =
          read::Count(e, kArgumentSlots, "an action's arguments", kMoreArguments);
      for (std::int32_t i = 0; i < arguments; ++i) {
        if (i == 0 && a.kind == kCodeActionKind) {
          items.ActionCode(a, e);
        } else {
          a.arguments.push_back(Text(e, kActionArgument));
        }
      }
    }
  });
  return a;
}

// An action list (of an event or a time line's moment): its version, a count and the
// actions, handed out one at a time.
void ActionList(ProjectReader& e, SectionItems& items) {
  Version(e, v::kActions, "action list version");
  const std::int32_t count = Int(e);
  for (std::int32_t index = 0; index < count; ++index) items.Action(ReadAction(e, index, items));
}

void ObjectFields(ProjectReader& e, EntryName name, SectionItems& items) {
  Version(e, v::kObject, "object version");
  ObjectEntry o;
  o.entry = std::move(name);
  ReadFields(e, o, {});
  items.Object(o);
  // For each type up to the last one, the events of that type by number, ended by -1.
  for (std::int64_t type = 0; type <= o.last_event_type; ++type) {
    for (;;) {
      const std::int32_t number = Int(e);
      if (number == v::kEventListEnd) break;
      items.Event(ObjectEvent{static_cast<std::int32_t>(type), number});
      ActionList(e, items);
    }
  }
}

// --- Rooms -----------------------------------------------------------------------------

void RoomFields(ProjectReader& e, EntryName name, SectionItems& items, std::int32_t entry_version) {
  const fields::RoomLayout layout = fields::LayoutOfRoom(entry_version);
  RoomEntry room;
  room.entry = std::move(name);
  room.entry_version = entry_version;
  ReadFields(e, room, layout.fields, [&](Hook hook) {
    switch (hook) {
      case Hook::CreationCode: items.RoomCreationCode(room, e); break;
      case Hook::Backgrounds: {
        const std::int32_t backgrounds = read::Count(e, kRoomBackgrounds, "a room's backgrounds",
                                                     "room o więcej niż 8 backgroundach");
        for (std::int32_t i = 0; i < backgrounds; ++i) {
          ReadFields(e, room.backgrounds.emplace_back(), layout.fields);
        }
        break;
      }
      case Hook::Views: {
        const std::int32_t views =
            read::Count(e, kRoomViews, "a room's views", "room o więcej niż 8 widokach");
        for (std::int32_t i = 0; i < views; ++i) {
          ReadFields(e, room.views.emplace_back(), layout.fields);
        }
        break;
      }
      default: break;
    }
  });
  items.Room(room);

  const std::int32_t instances = Int(e);
  for (std::int32_t index = 0; index < instances; ++index) {
    RoomInstance i;
    i.index = index;
    ReadFields(e, i, layout.fields, [&](Hook hook) {
      if (hook == Hook::CreationCode) items.InstanceCreationCode(i, e);
    });
    items.Instance(i);
  }
  const std::int32_t tiles = Int(e);
  if (tiles > 0 && !layout.tiles_established) {
    throw NotEstablished("a room tile of 5.0 or 5.1", "kafelek roomu projektu 5.0 lub 5.1",
                         e.FieldStart());
  }
  for (std::int32_t index = 0; index < tiles; ++index) {
    RoomTile t;
    t.index = index;
    ReadFields(e, t, layout.fields);
    items.Tile(t);
  }
  RoomEditor editor;
  ReadFields(e, editor, layout.fields);
  items.Editor(editor);
}

// --- The resource tree -----------------------------------------------------------------

TreeNode ReadNode(ProjectReader& in, std::size_t depth) {
  TreeNode node;
  node.depth = static_cast<std::int32_t>(depth);
  ReadFields(in, node, {});
  return node;
}

// A root and everything below it, depth first. The nesting is followed with a list of the
// children still to come at each depth rather than by recursion, so a file nested deeper
// than any stack costs one int per level (each level holds at least a node's 20 bytes).
void Subtree(ProjectReader& in, SectionItems& items) {
  std::vector<std::int32_t> left;
  const TreeNode root = ReadNode(in, 0);
  items.Node(root);
  if (root.children > 0) left.push_back(root.children);
  while (!left.empty()) {
    if (left.back() == 0) {
      left.pop_back();
      continue;
    }
    --left.back();
    const TreeNode node = ReadNode(in, left.size());
    items.Node(node);
    if (node.children > 0) left.push_back(node.children);
  }
}

}  // namespace

void Paths(Reading& r, std::int32_t section_version) {
  EntrySection(r, Section::Paths, section_version, [&](ProjectReader& e, EntryName name) {
    Version(e, v::kPath, "path version");
    PathEntry p;
    p.entry = std::move(name);
    std::int32_t points = 0;
    ReadFields(e, p, {}, [&](Hook hook) {
      if (hook == Hook::Points) points = Int(e);
    });
    r.items.Path(p);
    for (std::int32_t index = 0; index < points; ++index) {
      struct PathPoint point;
      point.index = index;
      ReadFields(e, point, {});
      r.items.PathPoint(point);
    }
  });
}

void Scripts(Reading& r, std::int32_t section_version, std::int32_t entry_version) {
  EntrySection(r, Section::Scripts, section_version, [&](ProjectReader& e, EntryName name) {
    Version(e, entry_version, "script version");
    ScriptEntry s;
    s.entry = std::move(name);
    ReadFields(e, s, {}, [&](Hook) { r.items.ScriptContent(s, e); });
  });
}

void DataFiles(Reading& r, bool established) {
  EntrySection(r, Section::DataFiles, v::kDataFiles, [&](ProjectReader& e, EntryName name) {
    if (!established) {
      throw NotEstablished("a data file of 5.0 or 5.1", "plik danych projektu 5.0 lub 5.1",
                           e.FieldStart());
    }
    Version(e, v::kDataFile, "data file version");
    DataFileEntry d;
    d.entry = std::move(name);
    // A file kept outside the project has no block: no known file holds one, and a wrong
    // guess here cannot pass unseen, since the reading would no longer end at the file's
    // last byte.
    ReadFields(e, d, {}, [&](Hook hook) {
      if (hook == Hook::File) r.items.DataFileContent(d, e);
    });
    r.items.DataFile(d);
  });
}

void Fonts(Reading& r, std::int32_t section_version, std::int32_t entry_version) {
  EntrySection(r, Section::Fonts, section_version, [&](ProjectReader& e, EntryName name) {
    Version(e, entry_version, "font version");
    FontEntry f;
    f.entry = std::move(name);
    ReadFields(e, f, {});
    r.items.Font(f);
  });
}

void Timelines(Reading& r, std::int32_t section_version) {
  EntrySection(r, Section::Timelines, section_version, [&](ProjectReader& e, EntryName name) {
    Version(e, v::kTimeline, "time line version");
    TimelineEntry t;
    t.entry = std::move(name);
    ReadFields(e, t, {});
    r.items.Timeline(t);
    // Each moment: its step and an action list as the objects' events have. Read alike in
    // every version (the time line and the action keep their versions in all of them).
    for (std::int32_t index = 0; index < t.moments; ++index) {
      TimelineMoment moment;
      moment.index = index;
      ReadFields(e, moment, {});
      r.items.Moment(moment);
      ActionList(e, r.items);
    }
  });
}

void Objects(Reading& r, std::int32_t section_version) {
  EntrySection(r, Section::Objects, section_version, [&](ProjectReader& e, EntryName name) {
    ObjectFields(e, std::move(name), r.items);
  });
}

void Rooms5(Reading& r) {
  EntrySection(r, Section::Rooms, v::kRooms, [&](ProjectReader& e, EntryName name) {
    const std::int32_t entry_version = Int(e);
    if (entry_version != v::kRoom500 && entry_version != v::kRoom520) {
      throw LayoutFailure("room version " + std::to_string(entry_version) + ", expected " +
                              std::to_string(v::kRoom500) + " or " + std::to_string(v::kRoom520),
                          e.FieldStart());
    }
    RoomFields(e, std::move(name), r.items, entry_version);
  });
}

void Rooms(Reading& r, std::int32_t section_version) {
  EntrySection(r, Section::Rooms, section_version, [&](ProjectReader& e, EntryName name) {
    Version(e, v::kRoom, "room version");
    RoomFields(e, std::move(name), r.items, v::kRoom);
  });
}

void IncludeFiles(Reading& r, std::int32_t section_version) {
  EntrySection(r, Section::IncludeFiles, section_version, [](ProjectReader& e, const EntryName&) {
    throw NotEstablished("an include file", "plik dołączany (include file)", e.FieldStart());
  });
}

void LastIds(Reading& r) {
  struct LastIds ids;
  ReadFields(r.in, ids, {});
  r.items.LastIds(ids);
  r.items.SetProgress(r.in);
}

void ExtensionPackages(Reading& r) {
  StringSection(r, Section::ExtensionPackages, v::kExtensionPackages,
                "an extension package's name",
                [&](const ListItem& item) { r.items.ExtensionPackage(item); });
}

namespace {

// The game information's fields from `in` as `layout` stores them, its text handed out at
// its place.
struct GameInformation GameInformationFields(Reading& r, ProjectReader& in,
                                             std::int32_t section_version,
                                             const fields::Layout& layout) {
  struct GameInformation g;
  g.section_version = section_version;
  ReadFields(in, g, layout, [&](Hook hook) {
    if (hook == Hook::TextFile) r.items.GameInformationText(g, in);
  });
  return g;
}

}  // namespace

void GameInformation5(Reading& r) {
  Version(r.in, v::kGameInformation5, "game information version");
  r.items.GameInformation(GameInformationFields(r, r.in, v::kGameInformation5, {}));
  r.items.SetProgress(r.in);
}

void GameInformation6(Reading& r) {
  Version(r.in, v::kGameInformation, "game information version");
  r.items.GameInformation(
      GameInformationFields(r, r.in, v::kGameInformation, {.window = true}));
  r.items.SetProgress(r.in);
}

void GameInformation8(Reading& r) {
  Version(r.in, v::kGameInformation8, "game information version");
  InflatingReader& block = *r.blocks;
  block.Open();
  const struct GameInformation g =
      GameInformationFields(r, block, v::kGameInformation8, {.eight = true, .window = true});
  const BlockEnding ending = read::EndOfBlock(block);
  block.Close();
  r.items.GameInformation(g);
  if (ending != BlockEnding::Exact) r.items.DamagedBlock(Section::GameInformation, 0, ending);
  r.items.SetProgress(r.in);
}

void LibraryCreationCode(Reading& r) {
  StringSection(r, Section::LibraryCreationCode, v::kLibraryCreationCode,
                "a library's creation code",
                [&](const ListItem& item) { r.items.LibraryCreationCode(item); });
}

void RoomOrder(Reading& r, std::int32_t section_version) {
  Version(r.in, section_version, "room order version");
  const std::int32_t count = Int(r.in);
  r.items.BeginSection(Section::RoomOrder, count);
  for (std::int32_t position = 0; position < count; ++position) {
    r.items.RoomOrder(RoomOrderItem{position, Int(r.in)});
  }
  r.items.EndSection(Section::RoomOrder);
  r.items.SetProgress(r.in);
}

void ResourceTree(Reading& r, std::int32_t roots, bool twelfth_if_more) {
  r.items.BeginSection(Section::ResourceTree, roots);
  for (std::int32_t root = 0; root < roots; ++root) Subtree(r.in, r.items);
  // Some 6.x files close the tree with the extension packages' root as 7.0 does; nothing
  // before it says whether it is there.
  if (twelfth_if_more && read::MoreBytes(r.in)) {
    const TreeNode node = ReadNode(r.in, 0);
    if (node.kind != kTreeExtensionPackages || node.children != 0) {
      throw LayoutFailure("a twelfth root of kind " + std::to_string(node.kind) + " with " +
                              std::to_string(node.children) + " children in a 6.x tree",
                          r.in.FieldStart());
    }
    r.items.Node(node);
  }
  r.items.EndSection(Section::ResourceTree);
  r.items.SetProgress(r.in);
}

}  // namespace korvane::sections::detail

namespace korvane::sections {

void SectionItems::ScriptContent(const ScriptEntry& head, ProjectReader& in) {
  ScriptEntry script = head;
  script.code = read::Text(in, kScriptCode);
  Script(script);
}

void SectionItems::ActionCode(struct Action& action, ProjectReader& in) {
  action.arguments.push_back(read::Text(in, kActionArgument));
}

void SectionItems::RoomCreationCode(RoomEntry& room, ProjectReader& in) {
  room.creation_code = read::Text(in, kRoomCreationCode);
}

void SectionItems::InstanceCreationCode(RoomInstance& instance, ProjectReader& in) {
  instance.creation_code = read::Text(in, kInstanceCreationCode);
}

void SectionItems::GameInformationText(struct GameInformation& information, ProjectReader& in) {
  information.text = read::Text(in, kGameInformationText);
}

void PassBlock(ProjectReader& in) {
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, "a block");
  in.Skip(length);
}

}  // namespace korvane::sections
