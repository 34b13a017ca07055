/*
 * Fills a ProjectModel from a project file in two stages over one FileReader. ModelIn supplies the
 * operations front::Front calls, then Collector takes what the section readers hand out as
 * callbacks. Both record their position in one shared Place, so that ReadProjectModel can turn an
 * exception from deep in the reading into a stop naming the part, entry and block. The stages must
 * run in this order, after the version has selected the row, because the collector takes its first
 * offsets from where the front left the file. An 8.x block is read for its fields, then fetched
 * again by offset as stored bytes.
 */
#include "project_file/model_reader.h"

#include <zlib.h>

#include <array>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "project_file/front_layout.h"
#include "project_file/section_versions_of.h"
#include "layouts/fields.h"
#include "reading/header_check.h"
#include "reading/project_reader.h"
#include "reading/reader_layers.h"
#include "sections/field_reading.h"
#include "sections/section_fields.h"
#include "sections/section_items.h"
#include "sections/whole_project.h"

namespace korvane::project_file {

const char* PartName(Part part) {
  switch (part) {
    case Part::Header: return "header";
    case Part::Settings: return "settings";
    case Part::Triggers: return "triggers";
    case Part::Constants: return "constants";
    case Part::Sounds: return "sounds";
    case Part::Sprites: return "sprites";
    case Part::Backgrounds: return "backgrounds";
    case Part::Paths: return "paths";
    case Part::Scripts: return "scripts";
    case Part::DataFiles: return "data files";
    case Part::Fonts: return "fonts";
    case Part::Timelines: return "time lines";
    case Part::Objects: return "objects";
    case Part::Rooms: return "rooms";
    case Part::LastIds: return "last ids";
    case Part::IncludeFiles: return "include files";
    case Part::ExtensionPackages: return "extension packages";
    case Part::GameInformation: return "game information";
    case Part::LibraryCreationCode: return "library creation code";
    case Part::RoomOrder: return "room order";
    case Part::ResourceTree: return "resource tree";
    case Part::End: return "end";
  }
  // Reached for a value outside the enumerators; callers still get a printable string and not
  // null.
  return "part";
}

namespace {

// Whether `stored` holds one whole zlib stream that inflates without a fault (its output
// is passed through a small buffer and not kept).
bool StreamInflates(const Bytes& stored) {
  // Zeroed, so zlib uses its default allocators and starts with no input.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(stored.data());
  stream.avail_in = static_cast<uInt>(stored.size());
  std::array<Bytef, 64 * 1024> out;
  int status = Z_OK;
  do {
    // Each pass overwrites the same 64 KiB: a stream of 150,000 bytes takes three passes, the last
    // returning Z_STREAM_END. A cut stream ends the loop too, since inflate returns Z_BUF_ERROR
    // once it has no input left and can make no progress.
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
  } while (status == Z_OK);
  // Runs for a good and a bad stream alike, as zlib's state has to be freed in both cases;
  // `status` already holds the verdict.
  inflateEnd(&stream);
  return status == Z_STREAM_END;
}

// Where the reading stands, for the stop.
struct Place {
  Part part = Part::Header;
  // -1 means outside an entry.
  std::int32_t entry = -1;
  std::int64_t block_start = -1;  // 8.x: the block being read
};

// The reading direction of front_layout.h's functions.
class ModelIn {
 public:
  ModelIn(FileReader& file, Place& place, std::optional<WalkFailure>& settings_lost)
      : file_(file), in_(&file), place_(place), settings_lost_(settings_lost) {}

  // Clears the entry index as well, so that a fault between two sections is not reported against
  // the last entry of the earlier one.
  void At(Part part) {
    place_.part = part;
    place_.entry = -1;
  }
  void Entry(std::int32_t index) { place_.entry = index; }

  void Int(std::int32_t& value) { value = in_->ReadInt32(); }
  // Any nonzero value becomes true, so a stored 2 is not told apart from a 1 afterwards.
  void Flag(bool& value) { value = in_->ReadInt32() != 0; }
  void Double(double& value) { value = sections::read::Double(*in_); }
  void Text(std::string& text) { text = sections::read::Text(*in_, "a string"); }
  void Blob(Bytes& bytes) {
    // Read as the walk reads a block: the length checked against what can follow before
    // memory is had, an inflated one grown as its bytes arrive.
    in_->ReadBlock(buffer_);
    // Caught here and not left to ReadProjectModel, whose own handler for bad_alloc has no offset
    // to report; this failure carries the block's size and the field's place.
    try {
      bytes.assign(buffer_.data(), buffer_.data() + buffer_.size());
    } catch (const std::bad_alloc&) {
      throw WalkFailure(WalkFailureKind::OutOfMemory,
                        "out of memory for a block of " + std::to_string(buffer_.size()) +
                            " bytes",
                        in_->FieldStart());
    }
  }
  void Zlib(ZlibBlock& block) {
    Blob(block.stored);
    // A stream that does not inflate is no failure: its bytes stay in the model and the reading
    // goes on.
    block.inflates = StreamInflates(block.stored);
  }
  void Guid(std::array<std::uint8_t, 16>& guid) { in_->Read(guid.data(), guid.size()); }
  // The overloads let Opt and OptArray pick the stored form from the element's type, so a new
  // optional type needs an overload here.
  void Transfer(std::int32_t& value) { Int(value); }
  void Transfer(double& value) { Double(value); }
  void Transfer(std::string& value) { Text(value); }
  template <typename T>
  void Opt(std::optional<T>& value) {
    // Read into a local first: if the read throws, the optional stays empty. OptArray does the
    // same for a whole array, so a fault in the third of four elements leaves none of them.
    T read{};
    Transfer(read);
    value = std::move(read);
  }
  template <typename T, std::size_t N>
  void OptArray(std::optional<std::array<T, N>>& value) {
    std::array<T, N> read{};
    for (T& element : read) Transfer(element);
    value = std::move(read);
  }
  void Ints(std::vector<std::int32_t>& values, std::int32_t count) {
    // Sized before the reading, so after a fault the values not reached are zeros and the vector
    // still has its full length.
    values.assign(static_cast<std::size_t>(count), 0);
    for (std::int32_t& value : values) Int(value);
  }
  // Elements are added one at a time as they are read, so a hostile count costs only what
  // the file really holds (every element reads at least one field).
  template <typename V, typename Each>
  void List(V& values, Each each) {
    Counted(values, in_->ReadInt32(), each);
  }
  template <typename V, typename Each>
  void Counted(V& values, std::int32_t count, Each each) {
    // The element joins the vector before its fields are read, which keeps a partly read one in
    // the model after a fault. A count of zero or below adds nothing. `each` must not grow the
    // same vector, or its reference would dangle.
    for (std::int32_t i = 0; i < count; ++i) each(values.emplace_back());
  }
  // A count kept as stored in `count`, then each element with its index.
  template <typename V, typename Each>
  void Indexed(V& values, std::int32_t& count, Each each) {
    // Stored before the loop, so a cut section can be recognised: with a count of 10 and a fault
    // in the fourth element, `count` is 10 and the vector holds 4.
    count = in_->ReadInt32();
    for (std::int32_t i = 0; i < count; ++i) each(values.emplace_back(), i);
  }
  // Somewhere to put a count the model has no field for; the next use overwrites it.
  std::int32_t& NoCount() { return unkept_count_; }
  template <typename Section>
  void SectionVersion(Section& section, std::int32_t) {
    // Set before the version is read, so a section cut inside its version still counts as reached.
    // The second argument plays no part in this direction.
    section.read = true;
    Int(section.section_version);
  }
  void Name(sections::EntryName& name, bool eight) {
    sections::fields::ReadFields(*in_, name, {.eight = eight});
  }
  template <typename S>
  void Begin(S& slot, std::int32_t index) {
    slot.name.index = index;
    // A new slot starts with `whole` true, so it is cleared here and set again by End; an
    // exception between the two leaves it false.
    slot.whole = false;
  }
  template <typename S>
  void End(S& slot) {
    slot.whole = true;
  }
  template <typename T, typename Each>
  void Optional(std::optional<T>& value, Each each) {
    // Unlike Opt, this creates the value in place before reading it, so what was read ahead of a
    // fault is kept.
    each(value.emplace());
  }
  void SettingsDone(ProjectModel& model) { model.settings_read = true; }

  // 701: the junk's counts, the junk and the seed, then every byte from the game id's
  // second on read through the decoding layer.
  void Encoding(Header& header) {
    // Both counts are stored ahead of the first run, so they are read together before either run.
    // All reads here use `file_` directly, since decoding cannot begin until the seed is known.
    const std::int32_t before = file_.ReadLength();
    const std::int32_t after = file_.ReadLength();
    Junk(header.junk_before_seed, before);
    header.seed = file_.ReadInt32();
    Junk(header.junk_after_seed, after);
    // The position is now the game id's first byte, which is stored plain, hence the + 1: with the
    // id at offset 1000, decoding applies from 1001. `in_` then points into this object, so a
    // ModelIn must stay where it is once this has run.
    decoded_.emplace(file_, header.seed, file_.Position() + 1);
    in_ = &*decoded_;
  }

  // 8.x: a block of its own, inflated as a stream while `body` reads its fields, read to
  // its end; its stored bytes are kept beside them.
  template <typename Body>
  void Block(Block8& block, Body body) {
    const std::int64_t start = file_.Position();
    // Stays set if an exception leaves this function, which is how the stop learns the block to
    // name; it is cleared further down once the block has been passed.
    place_.block_start = start;
    if (!blocks_) blocks_ = std::make_unique<InflatingReader>(file_);
    // Outside the try below: a WalkFailure thrown while opening ends the reading even for the
    // settings, as there would be no known end of the block to go on from.
    blocks_->Open();
    ProjectReader* outer = in_;
    in_ = blocks_.get();
    if (place_.part == Part::Settings) {
      // 8.x: the settings' block was found whole in the file (its stored length fits), so
      // a fault inside it (a stream that does not inflate, a length inside it that cannot
      // be) loses only the settings: the reading goes on after the block, at the triggers.
      try {
        body();
        block.ending = sections::read::EndOfBlock(*blocks_);
      } catch (const WalkFailure& failure) {
        // Kept for the stop and not rethrown. Control falls through to Close and the copying of
        // the stored bytes, so the block survives in the model though its fields are incomplete.
        // Running out of memory is not caught here and still ends the reading.
        settings_lost_ = failure;
      }
    } else {
      body();
      block.ending = sections::read::EndOfBlock(*blocks_);
    }
    // Must come before the position is taken, because the file's position after closing is used as
    // the block's end.
    blocks_->Close();
    in_ = outer;
    place_.block_start = -1;
    const std::int64_t end = file_.Position();
    // The stored bytes exclude the length in front of them: a block from 100 to 150 with a
    // four-byte length gives 46 bytes, fetched from offset 104. An empty block skips the fetch.
    block.stored.resize(static_cast<std::size_t>(end - start - fields::kInt));
    if (!block.stored.empty() &&
        !file_.PeekAt(start + fields::kInt, block.stored.data(), block.stored.size())) {
      throw WalkFailure::CutShort("a block that could not be read again", start);
    }
  }

 private:
  void Junk(std::vector<std::int32_t>& junk, std::int32_t count) {
    // Checked before the resize, so a count larger than the file can hold costs no memory. The
    // product is taken in 64 bits: 1,073,741,824 words make 4,294,967,296 bytes, which an int32
    // cannot hold.
    file_.RequireAvailable(std::int64_t{count} * fields::kInt, "junk words");
    junk.resize(static_cast<std::size_t>(count));
    for (std::int32_t& word : junk) word = file_.ReadInt32();
  }

  FileReader& file_;
  // The source of the field reads: the file itself at first, the decoding layer after Encoding,
  // and the inflating reader for the duration of a Block.
  ProjectReader* in_;
  Place& place_;
  std::optional<WalkFailure>& settings_lost_;
  std::optional<ObfuscatedReader> decoded_;
  std::unique_ptr<InflatingReader> blocks_;
  BlockBuffer buffer_;
  std::int32_t unkept_count_ = 0;
};

using sections::Section;

Part PartOf(Section section) {
  switch (section) {
    case Section::Paths: return Part::Paths;
    case Section::Scripts: return Part::Scripts;
    case Section::DataFiles: return Part::DataFiles;
    case Section::Fonts: return Part::Fonts;
    case Section::Timelines: return Part::Timelines;
    case Section::Objects: return Part::Objects;
    case Section::Rooms: return Part::Rooms;
    case Section::IncludeFiles: return Part::IncludeFiles;
    case Section::ExtensionPackages: return Part::ExtensionPackages;
    case Section::GameInformation: return Part::GameInformation;
    case Section::LibraryCreationCode: return Part::LibraryCreationCode;
    case Section::RoomOrder: return Part::RoomOrder;
    case Section::ResourceTree: return Part::ResourceTree;
  }
  // Sounds, sprites and backgrounds have no case because ModelIn's At names those parts.
  return Part::End;
}

// The sections after the backgrounds as the section readers hand them out, into the model.
class Collector final : public sections::SectionItems {
 public:
  // Dereferences `model.row`, so the row must be found before a Collector is made;
  // ReadProjectModel throws for an unknown version first.
  Collector(ProjectModel& model, FileReader& file, Place& place, ReadStop& stop)
      : m_(model), row_(*model.row), file_(file), place_(place), stop_(stop) {
    // Set at once, so that a fault before the first BeginSection is reported against the paths.
    place_.part = Part::Paths;
    last_progress_ = file_.Position();
  }

  void BeginSection(Section section, std::int32_t count) override {
    place_.part = PartOf(section);
    place_.entry = -1;
    // Comes from the version's table row, as the callback passes just the count.
    const std::int32_t version = SectionVersionOf(section, row_);
    switch (section) {
      // The list sections, the tree and the game information return before `current_` is set, so
      // SetProgress adds no slots for them.
      case Section::ExtensionPackages: List(m_.extension_packages, version); return;
      case Section::LibraryCreationCode: List(m_.library_creation_code, version); return;
      case Section::RoomOrder: List(m_.room_order, version); return;
      case Section::ResourceTree: m_.tree.read = true; return;
      case Section::GameInformation: return;
      default: break;
    }
    current_ = section;
    index_ = 0;
    place_.entry = 0;
    block_start_ = file_.Position();
    // An empty section has no first block to point at.
    if (Eight(row_) && count > 0) place_.block_start = block_start_;
    OnCurrent([&](auto& s) {
      s.read = true;
      s.section_version = version;
      s.count = count;
    });
  }
  void EndSection(Section section) override {
    // From here SetProgress adds no more slots. The place moves on to the following part straight
    // away, so a fault in that section's opening fields is not blamed on this one.
    current_.reset();
    place_.entry = -1;
    place_.block_start = -1;
    switch (section) {
      case Section::Rooms: place_.part = Part::LastIds; break;
      case Section::ExtensionPackages:
        place_.part = Part::GameInformation;
        // 8.x: its version, then its block.
        if (Eight(row_)) place_.block_start = file_.Position() + fields::kInt;
        break;
      case Section::LibraryCreationCode: place_.part = Part::RoomOrder; break;
      case Section::RoomOrder: place_.part = Part::ResourceTree; break;
      case Section::ResourceTree: place_.part = Part::End; break;
      default: place_.part = Next(PartOf(section)); break;
    }
  }

  void Path(const sections::PathEntry& path) override {
    Present(m_.paths, path.entry).entry.fields = path;
  }
  void PathPoint(const sections::PathPoint& point) override {
    // Points, instances, tiles and the editor go to the slot added last, so they must arrive after
    // their own path or room.
    m_.paths.slots.back().entry.points.push_back(point);
  }
  void Script(const sections::ScriptEntry& script) override {
    Present(m_.scripts, script.entry).entry.code = script.code;
  }
  void DataFileContent(const sections::DataFileEntry& head, ProjectReader& in) override {
    // Adds the slot from the head alone, because the content has to be taken from `in` at this
    // point, before the entry is complete.
    auto& slot = Present(m_.data_files, head.entry);
    slot.entry.fields = head;
    if (head.stored) {
      in.ReadBlock(buffer_);
      slot.entry.content.stored.assign(buffer_.data(), buffer_.data() + buffer_.size());
      slot.entry.content.inflates = StreamInflates(slot.entry.content.stored);
    }
  }
  void DataFile(const sections::DataFileEntry& file) override {
    // Replaces the head with the finished entry. It adds no slot of its own and relies on
    // DataFileContent having done so.
    m_.data_files.slots.back().entry.fields = file;
  }
  void Font(const sections::FontEntry& font) override {
    Present(m_.fonts, font.entry).entry.fields = font;
  }
  void Timeline(const sections::TimelineEntry& timeline) override {
    Present(m_.timelines, timeline.entry);
  }
  void Moment(const sections::TimelineMoment& moment) override {
    auto& moments = m_.timelines.slots.back().entry.moments;
    moments.push_back({moment, {}});
    // Adding a moment may move the earlier ones in memory, so the pointer is renewed after each
    // push; Event does the same.
    actions_ = &moments.back().actions;
  }
  void Object(const sections::ObjectEntry& object) override {
    Present(m_.objects, object.entry).entry.fields = object;
  }
  void Event(const sections::ObjectEvent& event) override {
    auto& events = m_.objects.slots.back().entry.events;
    events.push_back({event, {}});
    actions_ = &events.back().actions;
  }
  // Goes to whichever moment or event came last; one of them must have arrived, as the pointer
  // starts null.
  void Action(const sections::Action& action) override { actions_->push_back(action); }
  void Room(const sections::RoomEntry& room) override {
    Present(m_.rooms, room.entry).entry.fields = room;
  }
  void Instance(const sections::RoomInstance& instance) override {
    m_.rooms.slots.back().entry.instances.push_back(instance);
  }
  void Tile(const sections::RoomTile& tile) override {
    m_.rooms.slots.back().entry.tiles.push_back(tile);
  }
  void Editor(const sections::RoomEditor& editor) override {
    m_.rooms.slots.back().entry.editor = editor;
  }

  void DamagedBlock(Section section, std::int32_t index, sections::BlockEnding ending) override {
    stop_.damaged_blocks.push_back({PartOf(section), index, ending});
    if (section == Section::GameInformation) {
      m_.game_information.block.ending = ending;
    } else {
      // Held until SetProgress stores it with the slot's block; the game information has no slot
      // and takes its ending directly.
      pending_ending_ = ending;
    }
  }
  void EndEntry(Section, std::int32_t) override {
    OnCurrent([&](auto& s) { s.slots.back().whole = true; });
  }

  void LastIds(const sections::LastIds& ids) override {
    m_.last_ids = ids;
    // The row decides whether include files and packages sit between the last ids and the game
    // information.
    place_.part = row_.include_files_and_packages ? Part::IncludeFiles : Part::GameInformation;
  }
  void ExtensionPackage(const sections::ListItem& package) override {
    m_.extension_packages.items.push_back(package.text);
  }
  void GameInformation(const sections::GameInformation& information) override {
    auto& g = m_.game_information;
    g.read = true;
    g.fields = information;
    if (Eight(row_)) {
      // The version, the block's length and its bytes up to where the reading stands.
      const std::int64_t start = last_progress_ + 2 * fields::kInt;
      g.block.stored.resize(static_cast<std::size_t>(file_.Position() - start));
      if (!g.block.stored.empty() &&
          !file_.PeekAt(start, g.block.stored.data(), g.block.stored.size())) {
        throw WalkFailure::CutShort("a block that could not be read again", start);
      }
    }
    place_.part = Part::LibraryCreationCode;
    place_.block_start = -1;
  }
  void LibraryCreationCode(const sections::ListItem& code) override {
    m_.library_creation_code.items.push_back(code.text);
  }
  void RoomOrder(const sections::RoomOrderItem& item) override {
    m_.room_order.items.push_back(item.room);
  }
  void Node(const sections::TreeNode& node) override { m_.tree.nodes.push_back(node); }

  // Called after every slot of a section of entries: a deleted one is added here, and in
  // 8.x the slot's block is kept as stored.
  void SetProgress(const ProjectReader&) override {
    if (current_) {
      OnCurrent([&](auto& s) {
        // No entry was presented for this index, so the slot is a deleted one: at index 3 with 3
        // slots present, a fourth is added with `exists` false and `whole` true.
        if (s.slots.size() <= static_cast<std::size_t>(index_)) {
          auto& slot = s.slots.emplace_back();
          slot.name.index = index_;
        }
        auto& slot = s.slots.back();
        if (Eight(row_)) {
          const std::int64_t end = file_.Position();
          slot.block.stored.resize(static_cast<std::size_t>(end - block_start_ - fields::kInt));
          if (!slot.block.stored.empty() &&
              !file_.PeekAt(block_start_ + fields::kInt, slot.block.stored.data(),
                            slot.block.stored.size())) {
            throw WalkFailure::CutShort("a block that could not be read again", block_start_);
          }
          slot.block.ending = pending_ending_;
          // Blocks lie end to end, so the end of this one is where the next one's length begins.
          block_start_ = end;
        }
      });
      // Reset so that one damaged block does not mark the slots after it.
      pending_ending_ = sections::BlockEnding::Exact;
      place_.entry = ++index_;
      if (Eight(row_)) place_.block_start = block_start_;
    }
    // Updated outside the sections of entries too, as GameInformation measures its block from
    // here.
    last_progress_ = file_.Position();
  }

 private:
  template <typename E>
  Slot<E>& Present(EntrySection<E>& section, const sections::EntryName& name) {
    auto& slot = section.slots.emplace_back();
    slot.exists = true;
    slot.name = name;
    // Stays false until EndEntry, so an entry cut by a fault is recognisable. The returned
    // reference holds until the next slot is added.
    slot.whole = false;
    return slot;
  }

  template <typename Item>
  static void List(ListSection<Item>& list, std::int32_t version) {
    list.read = true;
    list.section_version = version;
  }

  // The part after `part` in this version's order, for the sections of entries.
  Part Next(Part part) const {
    switch (part) {
      case Part::Paths: return Part::Scripts;
      // Layout5 stores data files where the other layouts store fonts; both lead on to the time
      // lines.
      case Part::Scripts: return row_.layout == Layout::Layout5 ? Part::DataFiles : Part::Fonts;
      case Part::DataFiles:
      case Part::Fonts: return Part::Timelines;
      case Part::Timelines: return Part::Objects;
      case Part::Objects: return Part::Rooms;
      case Part::IncludeFiles: return Part::ExtensionPackages;
      default: return part;
    }
  }

  template <typename F>
  void OnCurrent(F f) {
    if (!current_) return;
    // Turns the section known at run time into its typed member, so `f` must compile for each slot
    // type. With no current section nothing is called.
    switch (*current_) {
      case Section::Paths: f(m_.paths); break;
      case Section::Scripts: f(m_.scripts); break;
      case Section::DataFiles: f(m_.data_files); break;
      case Section::Fonts: f(m_.fonts); break;
      case Section::Timelines: f(m_.timelines); break;
      case Section::Objects: f(m_.objects); break;
      case Section::Rooms: f(m_.rooms); break;
      case Section::IncludeFiles: f(m_.include_files); break;
      default: break;
    }
  }

  ProjectModel& m_;
  const FormatVersion& row_;
  FileReader& file_;
  Place& place_;
  ReadStop& stop_;
  std::optional<Section> current_;
  std::int32_t index_ = 0;
  std::int64_t block_start_ = 0;
  std::int64_t last_progress_ = 0;
  sections::BlockEnding pending_ending_ = sections::BlockEnding::Exact;
  std::vector<sections::Action>* actions_ = nullptr;
  BlockBuffer buffer_;
};

}  // namespace

ModelReading ReadProjectModel(const std::string& path) {
  ModelReading reading;
  ProjectModel& model = reading.model;
  ReadStop& stop = reading.stop;
  // Declared outside the try, so the handlers' results can be completed from it after the readers
  // are gone.
  Place place;
  try {
    FileReader file(path);
    stop.size = file.Size();
    if (const std::int32_t signature = file.ReadInt32(); signature != kProjectSignature) {
      throw sections::LayoutFailure("signature " + std::to_string(signature), file.FieldStart());
    }
    model.header.version = file.ReadInt32();
    // Stays null for an unknown version, while the header keeps the number that was read.
    model.row = FindVersion(model.header.version);
    if (!model.row) {
      throw WalkFailure(WalkFailureKind::UnknownVersion,
                        "version " + std::to_string(model.header.version), file.FieldStart());
    }
    ModelIn io(file, place, stop.settings_lost);
    front::Front(io, model, *model.row);
    Collector collector(model, file, place, stop);
    sections::ReadSectionsAfterWalk(path, file, model.header.version, collector);
    // Replaces the whole place, so `block_start` falls back to its default of -1.
    place = {Part::End, -1};
    stop.offset = file.Position();
    // Reaching the end of the tree is not enough: with an offset of 990 in a file of 1000 bytes
    // there is no failure, yet `whole` is false because ten bytes follow.
    stop.whole = stop.offset == stop.size && stop.damaged_blocks.empty() && !stop.settings_lost;
  } catch (const WalkFailure& failure) {
    stop.failure = failure;
    stop.offset = failure.offset();
  } catch (const std::bad_alloc&) {
    stop.failure = WalkFailure(WalkFailureKind::OutOfMemory, "out of memory for the model");
    // This exception carries no position, so the offset is marked unknown; the part and entry
    // below still tell where it happened.
    stop.offset = -1;
  }
  stop.part = place.part;
  stop.entry = place.entry;
  if (stop.failure) stop.block_start = place.block_start;
  return reading;
}

}  // namespace korvane::project_file
