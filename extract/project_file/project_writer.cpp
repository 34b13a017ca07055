/*
 * Builds a project file in memory from a ProjectModel and passes the finished bytes to a sink in
 * one write. ProjectBytes picks the version's row, writes signature and version, lets the
 * functions of front_layout.h drive a ModelOut through the first part, then runs LaterSections
 * from the paths to the resource tree. Output goes through the buffer ModelOut points at, which
 * Block swaps for a temporary one while a compressed block is laid out. ModelOut also notes where
 * the encoding starts, and Encode runs last because it depends on final offsets. A model that does
 * not fit its version's layout ends in UnwritableModel.
 */
#include "project_file/project_writer.h"

#include <zlib.h>

#include <limits>
#include <type_traits>
#include <utility>

#include "project_file/front_layout.h"
#include "project_file/section_versions_of.h"
#include "reading/header_check.h"
#include "reading/reader_layers.h"
#include "sections/field_writing.h"
#include "sections/section_fields.h"
#include "sections/section_versions.h"

namespace korvane::project_file {
namespace {

namespace v = sections::versions;
using sections::fields::Hook;
using sections::fields::WriteFields;
using sections::write::FieldWriter;

// A block laid out from its fields, compressed as one zlib stream.
Bytes Compress(const Bytes& plain) {
  // The worst-case compressed size. compress2 takes it as the room available and overwrites it
  // with the length really used.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes stored(size);
  if (compress2(stored.data(), &size, plain.data(), static_cast<uLong>(plain.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw UnwritableModel("a block of " + std::to_string(plain.size()) +
                          " bytes could not be compressed");
  }
  // Cuts off the unused tail; without this the blob's length would count bytes that are not part
  // of the zlib stream.
  stored.resize(size);
  return stored;
}

// The writing direction of front_layout.h's functions; the later sections use Writer().
class ModelOut {
 public:
  // Kept as a pointer, not a reference, so that Block can redirect the output for a while.
  explicit ModelOut(Bytes& out) : out_(&out) {}

  // Each call binds a new writer to the buffer current at that moment. A writer taken before Block
  // keeps writing to the outer buffer, so code inside a block must take its own.
  FieldWriter Writer() { return FieldWriter(*out_); }

  void At(Part) {}
  void Entry(std::int32_t) {}
  void Int(const std::int32_t& value) { Writer().Int(value); }
  void Flag(const bool& value) { Writer().Bool(value); }
  void Double(const double& value) { Writer().Double(value); }
  void Text(const std::string& text) { Writer().Text(text); }
  void Blob(const Bytes& bytes) { Writer().Blob(bytes); }
  void Zlib(const ZlibBlock& block) { Blob(block.stored); }
  void Guid(const std::array<std::uint8_t, 16>& guid) { Writer().Raw(guid.data(), guid.size()); }
  void Transfer(const std::int32_t& value) { Int(value); }
  void Transfer(const double& value) { Double(value); }
  void Transfer(const std::string& value) { Text(value); }
  template <typename T>
  void Opt(const std::optional<T>& value) {
    // A field the model lacks still takes its place in the file, as 0 or an empty text; leaving it
    // out would shift every field after it.
    Transfer(value ? *value : T{});
  }
  template <typename T, std::size_t N>
  void OptArray(const std::optional<std::array<T, N>>& value) {
    const std::array<T, N> none{};
    for (const T& element : value ? *value : none) Transfer(element);
  }
  // Exactly `count` ints; those the model lacks are written as 0.
  void Ints(const std::vector<std::int32_t>& values, std::int32_t count) {
    // With values {7, 9} and a count of 4 this writes 7, 9, 0, 0; with a count of 1 only the 7. A
    // count of zero or less writes nothing.
    for (std::int32_t i = 0; i < count; ++i) {
      Int(static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : 0);
    }
  }
  template <typename V, typename Each>
  void List(const V& values, Each each) {
    // The count comes from the container itself, so it cannot disagree with the elements that
    // follow.
    Writer().Length(values.size());
    for (const auto& value : values) each(value);
  }
  // `count` elements, the count being a field written before, which must not say more than
  // the model holds (a damaged file's model can; the salvage makes them agree).
  template <typename V, typename Each>
  void Counted(const V& values, std::int32_t count, Each each) {
    // The sign is tested first because a negative count cast to size_t would become huge; a
    // negative count passes and writes no element. A count of 3 for 2 elements throws, a count of
    // 2 for 3 writes the first two.
    if (count > 0 && static_cast<std::size_t>(count) > values.size()) {
      throw UnwritableModel("a count of " + std::to_string(count) + " for " +
                            std::to_string(values.size()) + " elements");
    }
    for (std::int32_t i = 0; i < count; ++i) each(values[static_cast<std::size_t>(i)]);
  }
  template <typename V, typename Each>
  void Indexed(const V& values, const std::int32_t&, Each each) {
    // The count argument is ignored in this direction: the length written is the container's, and
    // the index handed to each element starts at 0.
    Writer().Length(values.size());
    std::int32_t index = 0;
    for (const auto& value : values) each(value, index++);
  }
  const std::int32_t& NoCount() const { return no_count_; }
  template <typename Section>
  void SectionVersion(const Section& section, std::int32_t version) {
    // A section that was read keeps the version it was stored with, which a byte-for-byte rewrite
    // needs; any other gets the version passed in.
    Int(section.read ? section.section_version : version);
  }
  void Name(const sections::EntryName& name, bool eight) {
    FieldWriter out = Writer();
    WriteFields(out, name, {.eight = eight});
  }
  template <typename S>
  void Begin(const S&, std::int32_t) {}
  template <typename S>
  void End(const S&) {}
  // 8.x triggers and constants: a model without them writes none.
  template <typename T, typename Each>
  void Optional(const std::optional<T>& value, Each each) {
    if (value) {
      each(*value);
    } else {
      T none{};
      none.section_version = v::kSection8;
      each(none);
    }
  }
  void SettingsDone(const ProjectModel&) {}

  // 701: the junk's counts, the junk and the seed; every byte from the game id's second on
  // is encoded once the file is laid out (EncodedFrom).
  void Encoding(const Header& header) {
    // Both counts come before either run of junk, and the seed stands between the two runs, so the
    // order of these writes is part of the format.
    FieldWriter out = Writer();
    out.Length(header.junk_before_seed.size());
    out.Length(header.junk_after_seed.size());
    for (const std::int32_t word : header.junk_before_seed) out.Int(word);
    out.Int(header.seed);
    for (const std::int32_t word : header.junk_after_seed) out.Int(word);
    // The size at this point is the offset of the next byte, the game id's first. If 40 bytes are
    // written, the id starts at 40 and encoding at 41. The offset counts from the file's start, so
    // this must not be called inside Block.
    encoded_from_ = out_->size() + 1;
  }
  std::optional<std::size_t> EncodedFrom() const { return encoded_from_; }

  // An 8.x block: its stored bytes when the model has them, else its fields compressed.
  template <typename Body>
  void Block(const Block8& block, Body body) {
    // Stored bytes win over the fields: a change to the fields reaches the file only if the stored
    // bytes are emptied too. Reusing them also avoids a recompression that might give different
    // bytes.
    if (!block.stored.empty()) {
      Blob(block.stored);
      return;
    }
    Bytes plain;
    // From here on whatever body writes through this object lands in the temporary buffer.
    Bytes* outer = std::exchange(out_, &plain);
    body();
    // The outer buffer must be back before the blob is written, or the compressed bytes would go
    // into the plain buffer.
    out_ = outer;
    Blob(Compress(plain));
  }

 private:
  Bytes* out_;
  // Empty unless Encoding ran, which tells ProjectBytes to leave the bytes as they are.
  std::optional<std::size_t> encoded_from_;
  std::int32_t no_count_ = 0;
};

// --- The sections after the backgrounds ---------------------------------------------------

void ActionList(FieldWriter& out, const std::vector<sections::Action>& actions) {
  out.Int(v::kActions);
  out.Length(actions.size());
  for (const sections::Action& action : actions) {
    out.Int(v::kAction);
    // The two lists sit in the middle of the action's fields, so they are written from the hooks
    // that WriteFields calls at their places. Each has its own count, and the two may differ.
    WriteFields(out, action, {}, [&](Hook hook) {
      if (hook == Hook::ArgumentKinds) {
        out.Length(action.argument_kinds.size());
        for (const std::int32_t kind : action.argument_kinds) out.Int(kind);
      } else if (hook == Hook::Arguments) {
        out.Length(action.arguments.size());
        for (const std::string& argument : action.arguments) out.Text(argument);
      }
    });
  }
}

void PathFields(FieldWriter& out, const Path& path) {
  out.Int(v::kPath);
  WriteFields(out, path.fields, {}, [&](Hook hook) {
    // Only the count is written at the hook; the points themselves follow after WriteFields has
    // returned.
    if (hook == Hook::Points) out.Length(path.points.size());
  });
  for (const sections::PathPoint& point : path.points) WriteFields(out, point, {});
}

void DataFileFields(FieldWriter& out, const DataFile& file) {
  out.Int(v::kDataFile);
  WriteFields(out, file.fields, {}, [&](Hook hook) {
    // The content is written only when the entry's stored flag is set, and then as the bytes held,
    // without compressing again.
    if (hook == Hook::File && file.fields.stored) out.Blob(file.content.stored);
  });
}

void TimelineFields(FieldWriter& out, const Timeline& timeline) {
  out.Int(v::kTimeline);
  sections::TimelineEntry entry;
  // Taken from the list rather than from a stored field, so the count matches the moments written
  // below.
  entry.moments = static_cast<std::int32_t>(timeline.moments.size());
  WriteFields(out, entry, {});
  for (const Moment& moment : timeline.moments) {
    WriteFields(out, moment.fields, {});
    ActionList(out, moment.actions);
  }
}

// Every version knows 12 event types (0 to 11); an object read from a damaged file may say
// its last is any number, and each type costs a list's end mark. Beyond this many the model
// is refused rather than written as megabytes of empty lists.
constexpr std::int32_t kMostEventTypes = 4096;

void ObjectFields(FieldWriter& out, const Object& object) {
  // 4095 is the highest value accepted. A negative one passes too and writes no lists at all.
  if (object.fields.last_event_type >= kMostEventTypes) {
    throw UnwritableModel("an object's last event type " +
                          std::to_string(object.fields.last_event_type));
  }
  out.Int(v::kObject);
  WriteFields(out, object.fields, {});
  // For each type up to the last, its events by number, ended by -1.
  for (std::int64_t type = 0; type <= object.fields.last_event_type; ++type) {
    // The whole list is scanned once per type, so events may stand in any order in the model; they
    // come out grouped by type, in their given order within it.
    for (const Event& event : object.events) {
      if (event.fields.type != type) continue;
      out.Int(event.fields.number);
      ActionList(out, event.actions);
    }
    // Written for a type without events as well. With a last type of 2 and events of types 0 and
    // 2, the output is the first event, -1, -1, the second event, -1.
    out.Int(v::kEventListEnd);
  }
}

void RoomFields(FieldWriter& out, const Room& room) {
  // The room's own entry version, not the file's row, selects the layout, and the same layout then
  // governs its backgrounds, views, instances, tiles and editor fields.
  const std::int32_t entry_version = room.fields.entry_version;
  out.Int(entry_version);
  const sections::fields::RoomLayout layout = sections::fields::LayoutOfRoom(entry_version);
  WriteFields(out, room.fields, layout.fields, [&](Hook hook) {
    switch (hook) {
      case Hook::CreationCode: out.Text(room.fields.creation_code); break;
      case Hook::Backgrounds:
        out.Length(room.fields.backgrounds.size());
        for (const auto& background : room.fields.backgrounds) {
          WriteFields(out, background, layout.fields);
        }
        break;
      case Hook::Views:
        out.Length(room.fields.views.size());
        for (const auto& view : room.fields.views) WriteFields(out, view, layout.fields);
        break;
      default: break;
    }
  });
  out.Length(room.instances.size());
  for (const sections::RoomInstance& instance : room.instances) {
    WriteFields(out, instance, layout.fields, [&](Hook hook) {
      if (hook == Hook::CreationCode) out.Text(instance.creation_code);
    });
  }
  out.Length(room.tiles.size());
  for (const sections::RoomTile& tile : room.tiles) WriteFields(out, tile, layout.fields);
  WriteFields(out, room.editor, layout.fields);
}

void Strings(ModelOut& io, const ListSection<std::string>& list, std::int32_t version) {
  io.SectionVersion(list, version);
  io.List(list.items, [&](const std::string& text) { io.Text(text); });
}

void GameInformationFields(FieldWriter& out, const GameInformation& information,
                           const sections::fields::Layout& layout) {
  WriteFields(out, information.fields, layout, [&](Hook hook) {
    if (hook == Hook::TextFile) out.Text(information.fields.text);
  });
}

void LaterSections(ModelOut& io, const ProjectModel& m, const FormatVersion& row) {
  using sections::Section;
  const bool eight = Eight(row);
  // Shared by the sections made of entries. The writer is taken anew for each entry, so it follows
  // whatever buffer io points at when that entry is laid out.
  auto entries = [&](const auto& section, Section which, auto fields) {
    front::Entries(io, section, Part::End, eight, SectionVersionOf(which, row),
                   [&](const auto& entry) {
                     FieldWriter out = io.Writer();
                     fields(out, entry);
                   });
  };
  entries(m.paths, Section::Paths, PathFields);
  entries(m.scripts, Section::Scripts, [&](FieldWriter& out, const Script& script) {
    out.Int(ScriptVersionOf(row));
    sections::ScriptEntry entry;
    entry.code = script.code;
    // The hook's kind is not looked at: this answers any hook with the code, so a second hook
    // among the script's fields would write it twice.
    WriteFields(out, entry, {}, [&](Hook) { out.Text(script.code); });
  });
  // This place in the file holds data files in the 5.x layout and fonts in the others.
  if (row.layout == Layout::Layout5) {
    entries(m.data_files, Section::DataFiles, DataFileFields);
  } else {
    entries(m.fonts, Section::Fonts, [&](FieldWriter& out, const Font& font) {
      out.Int(FontVersionOf(row));
      WriteFields(out, font.fields, {});
    });
  }
  entries(m.timelines, Section::Timelines, TimelineFields);
  entries(m.objects, Section::Objects, ObjectFields);
  entries(m.rooms, Section::Rooms, RoomFields);

  // Bound to the file's own buffer, as no block is open here; it serves the last ids, the game
  // information outside a block and the tree.
  FieldWriter out = io.Writer();
  WriteFields(out, m.last_ids.value_or(sections::LastIds{}), {});
  if (row.include_files_and_packages) {
    // Throws only when there is an entry to write, so a model with an empty list passes.
    entries(m.include_files, Section::IncludeFiles, [](FieldWriter&, const IncludeFile&) {
      throw UnwritableModel("an include file: no known file holds one, its layout is not known");
    });
    Strings(io, m.extension_packages, SectionVersionOf(Section::ExtensionPackages, row));
  }

  const std::int32_t information_version = SectionVersionOf(Section::GameInformation, row);
  // The version stands in front of the block, uncompressed, in 8.x as well.
  out.Int(information_version);
  // A copy, because the model is const and the version from the row must replace the one it holds
  // before the fields are laid out.
  GameInformation information = m.game_information;
  information.fields.section_version = information_version;
  if (eight) {
    io.Block(information.block, [&] {
      // Must be taken inside the body; using out here would put the fields uncompressed into the
      // file.
      FieldWriter inner = io.Writer();
      GameInformationFields(inner, information, {.eight = true, .window = true});
    });
  } else {
    GameInformationFields(out, information, {.window = row.layout == Layout::Layout6});
  }

  Strings(io, m.library_creation_code, SectionVersionOf(Section::LibraryCreationCode, row));
  io.SectionVersion(m.room_order, SectionVersionOf(Section::RoomOrder, row));
  io.List(m.room_order.items, [&](const std::int32_t& room) { io.Int(room); });
  // The nodes follow one another with no version or total count written before them.
  for (const sections::TreeNode& node : m.tree.nodes) WriteFields(out, node, {});
}

// 701: every byte from `from` on, stored as the seed's table encodes it at its offset.
void Encode(Bytes& bytes, std::size_t from, std::int32_t seed) {
  const std::array<std::uint8_t, 256> table = ObfuscatedReader::EncodingTable(seed);
  for (std::size_t p = from; p < bytes.size(); ++p) {
    // The cast keeps the low eight bits of byte plus offset: 240 at offset 300 gives 540, which is
    // 28 modulo 256, so entry 28 is stored. The offset is counted from the file's start, so no
    // byte may be inserted or moved afterwards.
    bytes[p] = table[static_cast<std::uint8_t>(bytes[p] + p)];
  }
}

}  // namespace

Bytes ProjectBytes(const ProjectModel& model) {
  // A row set in the model takes precedence; the header's version is looked up only without one.
  // The version number written below is the row's.
  const FormatVersion* row = model.row ? model.row : FindVersion(model.header.version);
  if (!row) {
    throw UnwritableModel("version " + std::to_string(model.header.version) +
                          " has no row in the table of versions");
  }
  Bytes bytes;
  ModelOut io(bytes);
  try {
    io.Int(kProjectSignature);
    io.Int(row->version);
    front::Front(io, model, *row);
    LaterSections(io, model, *row);
  } catch (const sections::write::TooLong& failure) {
    // Turned into UnwritableModel so that callers have one type to catch for a model that cannot
    // be written.
    throw UnwritableModel(failure.what());
  }
  if (const auto from = io.EncodedFrom()) Encode(bytes, *from, model.header.seed);
  return bytes;
}

bool WriteProject(const ProjectModel& model, FileSink& sink) {
  // The whole file is laid out before the sink is touched, so a model that throws leaves the sink
  // without a byte.
  const Bytes bytes = ProjectBytes(model);
  return sink.Write(bytes.data(), bytes.size());
}

}  // namespace korvane::project_file
