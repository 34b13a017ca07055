#include "repair/salvage.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "common/texts.h"
#include "layouts/fields.h"
#include "project_file/front_layout.h"
#include "project_file/section_versions_of.h"
#include "repair/default_settings.h"
#include "sections/section_versions.h"

namespace korvane::repair {
namespace {

using project_file::Part;
namespace versions = sections::versions;
namespace kinds = tree_kinds;
using project_file::Sound;
using fields::kNoSound5;

// A zlib stream that inflates to nothing: the content of an emptied sound or data file, so
// that the entry keeps its kind and says it holds data, of no bytes.
project_file::Bytes EmptyZlibStream() {
  project_file::Bytes out(16);
  uLongf size = out.size();
  const Bytef none = 0;
  if (::compress2(out.data(), &size, &none, 0, Z_BEST_COMPRESSION) != Z_OK) size = 0;
  out.resize(size);
  return out;
}

// The section version a version stores for a section of entries written empty.
std::int32_t EntrySectionVersion(const project_file::ProjectModel& model, Part part) {
  using sections::Section;
  const FormatVersion& row = *model.row;
  switch (part) {
    case Part::Paths: return project_file::SectionVersionOf(Section::Paths, row);
    case Part::Scripts: return project_file::SectionVersionOf(Section::Scripts, row);
    case Part::DataFiles: return project_file::SectionVersionOf(Section::DataFiles, row);
    case Part::Fonts: return project_file::SectionVersionOf(Section::Fonts, row);
    case Part::Timelines: return project_file::SectionVersionOf(Section::Timelines, row);
    case Part::Objects: return project_file::SectionVersionOf(Section::Objects, row);
    case Part::Rooms: return project_file::SectionVersionOf(Section::Rooms, row);
    default:  // the media: 400 up to 7.0, as every 8.x section 800
      return project_file::Eight(*model.row) ? versions::kSection8 : versions::kScripts;
  }
}

// The game information of a file whose own was not read: the version's fields, the window
// centred, no text.
sections::GameInformation DefaultGameInformation(const project_file::ProjectModel& model) {
  sections::GameInformation info;
  const FormatVersion& row = *model.row;
  info.colour = 0x00E1FFFF;
  info.section_version = project_file::SectionVersionOf(sections::Section::GameInformation, row);
  if (row.layout == Layout::Layout5) return info;
  info.caption = "Game Information";
  info.left = -1;
  info.top = -1;
  info.width = 600;
  info.height = 400;
  info.show_border = true;
  info.resizable = true;
  info.on_top = false;
  info.freeze = true;
  if (row.layout == Layout::Layout8) info.changed = 0;
  return info;
}

class Salvager {
 public:
  Salvager(project_file::ModelReading& reading, bool keep_cut_entry,
           const std::vector<PassedBlock>& passed, Salvage& out)
      : model_(reading.model), stop_(reading.stop), out_(out), keep_cut_entry_(keep_cut_entry),
        passed_(passed) {}

  void Run() {
    if (stop_.failure) TakeCut();
    if (stop_.settings_lost) PutDefaultSettings();
    EmptyDamagedContent();
    LayOutDamagedBlocks();
    if (!stop_.failure && !stop_.whole && stop_.offset < stop_.size) {
      out_.bytes_after_tree = stop_.size - stop_.offset;
      out_.untouched = false;
    }
    FillUnreadParts();
    RepairTree();
    RepairRoomOrder();
    RepairLastIds();
  }

 private:
  // Whether `part` was not read whole: it stands at or after the part the reading stopped in.
  bool Lost(Part part) const { return stop_.failure && part >= stop_.part; }

  void Changed() { out_.untouched = false; }

  void TakeCut() {
    Changed();
    CutAt cut;
    cut.part = stop_.part;
    cut.entry = stop_.entry;
    cut.offset = stop_.offset;
    cut.cause = stop_.failure->what();
    ForEachSection([&](Part part, auto& section) {
      if (part != stop_.part) return;
      // The entry the fault fell in, and any after it, are left out.
      auto& slots = section.slots;
      auto first_broken =
          std::find_if(slots.begin(), slots.end(), [](const auto& slot) { return !slot.whole; });
      cut.kept = static_cast<std::int32_t>(first_broken - slots.begin());
      if (first_broken != slots.end() && first_broken->exists) cut.entry_name = first_broken->name.name;
      // The entry the fault fell in is kept with the fields read before it, when its name
      // was read and the caller allows it; its content is emptied below where it is not
      // whole. Otherwise it is left out, with anything after it.
      if (keep_cut_entry_ && first_broken != slots.end() && first_broken->exists &&
          !first_broken->name.name.empty()) {
        first_broken->whole = true;
        first_broken->block = project_file::Block8{};
        cut.entry_kept = true;
        ++first_broken;
      }
      slots.erase(first_broken, slots.end());
    });
    out_.cut = std::move(cut);
  }

  // What was read of the settings before the fault is not trusted: the block is written
  // anew from a new project's settings, in the settings version the file stored.
  //
  // The images inside the block (the bars', the loading image) are zlib streams of their
  // own with a checksum: one that inflated whole shows the block's stream sound up to its
  // end, so the last such image and every field before it are kept; the fields after it
  // (the loading options, the icon, the errors, the authorship) are a new project's.
  void PutDefaultSettings() {
    Changed();
    const project_file::Settings read = std::move(model_.settings);
    project_file::Settings& s = model_.settings;
    s = DefaultSettings8(*model_.row, read.settings_version);
    const auto checked = [](const project_file::FlaggedBlock& image) {
      return image.flag != 0 && image.block.inflates && !image.block.stored.empty();
    };
    const bool loading_image = read.own_loading_image != 0 && checked(read.loading_image8);
    const bool bars = read.loading_bar == project_file::front::kOwnBarImages && checked(read.front_bar8);
    if (loading_image || bars) {
      s.display = read.display;
      s.hide_buttons = read.hide_buttons;
      s.vsync = read.vsync;
      s.disable_screensaver = read.disable_screensaver;
      s.keys = read.keys;
      s.priority = read.priority;
      s.freeze = read.freeze;
      s.loading_bar = read.loading_bar;
      s.back_bar8 = read.back_bar8;
      s.front_bar8 = read.front_bar8;
      if (loading_image) {
        s.own_loading_image = read.own_loading_image;
        s.loading_image8 = read.loading_image8;
      }
    }
    out_.settings_lost = SettingsLost{stop_.settings_lost->offset(), stop_.settings_lost->what(),
                                      loading_image || bars};
  }

  // Calls `visit(part, section)` for every section of entries the version stores.
  template <typename Visit>
  void ForEachSection(Visit visit) {
    visit(Part::Sounds, model_.sounds);
    visit(Part::Sprites, model_.sprites);
    visit(Part::Backgrounds, model_.backgrounds);
    visit(Part::Paths, model_.paths);
    visit(Part::Scripts, model_.scripts);
    if (model_.row->layout == Layout::Layout5) {
      visit(Part::DataFiles, model_.data_files);
    } else {
      visit(Part::Fonts, model_.fonts);
    }
    visit(Part::Timelines, model_.timelines);
    visit(Part::Objects, model_.objects);
    visit(Part::Rooms, model_.rooms);
  }

  void Emptied(Part part, std::int32_t index, const std::string& name, repair::Emptied what,
               std::int32_t slot = -1) {
    Changed();
    out_.emptied.push_back({part, index, name, what, slot});
  }

  void EmptySlot(project_file::ImageSlot& slot, Part part, std::int32_t index,
                 const std::string& name, std::int32_t number) {
    // A block with no bytes holds no stream: what an entry cut inside its block was left with.
    if (slot.marker == project_file::kNoImageMarker ||
        (slot.block.inflates && !slot.block.stored.empty())) {
      return;
    }
    slot = project_file::ImageSlot{};
    Emptied(part, index, name, Emptied::Image, number);
  }

  void EmptyFlagged(project_file::FlaggedBlock& image, std::int32_t number) {
    if (image.flag == 0 || (image.block.inflates && !image.block.stored.empty())) return;
    image = project_file::FlaggedBlock{};
    // The image lies inside the 8.x settings block: the block is laid out again without it.
    model_.settings.block = project_file::Block8{};
    Emptied(Part::Settings, -1, "", Emptied::Image, number);
  }

  // Whether the frame's pixels did not fill its size, and it was emptied for that.
  static bool EmptyFrame(project_file::Frame8& frame) {
    const std::uint64_t size = frame.width > 0 && frame.height > 0
                                   ? std::uint64_t{4} * static_cast<std::uint32_t>(frame.width) *
                                         static_cast<std::uint32_t>(frame.height)
                                   : 0;
    if (frame.pixels.size() == size) return false;
    if (size == 0 && (frame.width == 0 || frame.height == 0) && frame.pixels.empty()) return false;
    frame.width = 0;
    frame.height = 0;
    frame.pixels.clear();
    return true;
  }

  void EmptyZlib(project_file::ZlibBlock& block, Part part, std::int32_t index,
                 const std::string& name, repair::Emptied what) {
    if (block.inflates && !block.stored.empty()) return;
    block = project_file::ZlibBlock{EmptyZlibStream(), true};
    Emptied(part, index, name, what);
  }

  void EmptyDamagedContent() {
    if (model_.settings_read) {
      auto& s = model_.settings;
      // The loading images, numbered as the log lists them: back bar, front bar, image.
      EmptySlot(s.back_bar, Part::Settings, -1, "", 0);
      EmptySlot(s.front_bar, Part::Settings, -1, "", 1);
      EmptySlot(s.loading_image, Part::Settings, -1, "", 2);
      EmptyFlagged(s.back_bar8, 0);
      EmptyFlagged(s.front_bar8, 1);
      EmptyFlagged(s.loading_image8, 2);
    }
    // Up to 7.0 a sound's data is a zlib block, there when its kind (5.x) or its flag (6.x)
    // says so; 8.x stores it raw.
    for (auto& slot : model_.sounds.slots) {
      const Sound& sound = slot.entry;
      const bool has_block = !project_file::Eight(*model_.row) &&
                             (sound.has_data ? *sound.has_data != 0 : sound.kind != kNoSound5);
      if (slot.exists && has_block) {
        EmptyZlib(slot.entry.data, Part::Sounds, slot.name.index, slot.name.name, Emptied::Sound);
      }
    }
    for (auto& slot : model_.sprites.slots) {
      for (std::size_t i = 0; slot.exists && i < slot.entry.slots.size(); ++i) {
        EmptySlot(slot.entry.slots[i], Part::Sprites, slot.name.index, slot.name.name,
                  static_cast<std::int32_t>(i));
      }
    }
    // 8.x: a frame whose pixels do not fill its size (an entry cut inside them) is written
    // as a frame of no size.
    for (auto& slot : model_.sprites.slots) {
      for (std::size_t i = 0; slot.exists && i < slot.entry.frames.size(); ++i) {
        if (EmptyFrame(slot.entry.frames[i])) {
          Emptied(Part::Sprites, slot.name.index, slot.name.name, Emptied::Image,
                  static_cast<std::int32_t>(i));
        }
      }
    }
    for (auto& slot : model_.backgrounds.slots) {
      if (slot.exists && EmptyFrame(slot.entry.image8)) {
        Emptied(Part::Backgrounds, slot.name.index, slot.name.name, Emptied::Image);
      }
    }
    for (auto& slot : model_.backgrounds.slots) {
      for (std::size_t i = 0; slot.exists && i < slot.entry.slots.size(); ++i) {
        EmptySlot(slot.entry.slots[i], Part::Backgrounds, slot.name.index, slot.name.name, -1);
      }
    }
    for (auto& slot : model_.data_files.slots) {
      if (slot.exists && slot.entry.fields.stored) {
        EmptyZlib(slot.entry.content, Part::DataFiles, slot.name.index, slot.name.name,
                  Emptied::DataFile);
      }
    }
  }

  // An 8.x block whose stream held more than its fields or was damaged after them is laid
  // out again from the fields, which were read whole.
  void LayOut(project_file::Block8& block, Part part, std::int32_t index, const std::string& name) {
    const auto passed = std::find_if(passed_.begin(), passed_.end(), [&](const PassedBlock& p) {
      return p.part == part && p.index == index;
    });
    if (passed != passed_.end()) {
      // The deleted slot the reading put in its place: a block of its own again, named as
      // far as its stream told.
      block = project_file::Block8{};
      Emptied(part, index, passed->name, Emptied::Entry);
      return;
    }
    if (block.ending == sections::BlockEnding::Exact) return;
    block = project_file::Block8{};
    Emptied(part, index, name, Emptied::Block);
  }

  void LayOutDamagedBlocks() {
    if (!project_file::Eight(*model_.row)) return;
    if (model_.settings_read) LayOut(model_.settings.block, Part::Settings, -1, "");
    if (model_.triggers) {
      for (std::size_t i = 0; i < model_.triggers->triggers.size(); ++i) {
        auto& trigger = model_.triggers->triggers[i];
        LayOut(trigger.block, Part::Triggers, static_cast<std::int32_t>(i), trigger.name);
      }
    }
    ForEachSection([&](Part part, auto& section) {
      for (auto& slot : section.slots) LayOut(slot.block, part, slot.name.index, slot.name.name);
    });
    if (model_.game_information.read) {
      LayOut(model_.game_information.block, Part::GameInformation, -1, "");
    }
  }

  void EmptyPart(Part part) {
    Changed();
    if (out_.cut && part != out_.cut->part) out_.emptied_parts.push_back(part);
  }

  template <typename Item>
  void FillList(project_file::ListSection<Item>& list, Part part, std::int32_t version) {
    if (list.read && !Lost(part)) return;
    list = {};
    list.read = true;
    list.section_version = version;
    EmptyPart(part);
  }

  void FillUnreadParts() {
    if (project_file::Eight(*model_.row)) {
      if (!model_.triggers || Lost(Part::Triggers)) {
        // Triggers read whole before the fault are kept.
        project_file::Triggers8 triggers{versions::kSection8, {}, 0};
        if (model_.triggers && stop_.part == Part::Triggers && stop_.entry > 0) {
          triggers = *model_.triggers;
          triggers.triggers.resize(std::min<std::size_t>(triggers.triggers.size(), stop_.entry));
        }
        model_.triggers = std::move(triggers);
        EmptyPart(Part::Triggers);
      }
      if (!model_.constants || Lost(Part::Constants)) {
        project_file::Constants8 constants{versions::kSection8, {}, 0};
        if (model_.constants && stop_.part == Part::Constants && stop_.entry > 0) {
          constants = *model_.constants;
          constants.constants.resize(std::min<std::size_t>(constants.constants.size(), stop_.entry));
        }
        model_.constants = std::move(constants);
        EmptyPart(Part::Constants);
      }
    }
    ForEachSection([&](Part part, auto& section) {
      if (section.read && part <= stop_.part) {
        const auto kept = static_cast<std::int32_t>(section.slots.size());
        if (section.count != kept) Changed();
        section.count = kept;
        return;
      }
      if (section.read && !stop_.failure) return;
      section = {};
      section.read = true;
      section.section_version = EntrySectionVersion(model_, part);
      EmptyPart(part);
    });
    if (!model_.last_ids || Lost(Part::LastIds)) model_.last_ids.reset();  // RepairLastIds
    if (model_.row->include_files_and_packages) {
      auto& include_files = model_.include_files;
      if (!include_files.read || Lost(Part::IncludeFiles)) {
        include_files = {};
        include_files.read = true;
        include_files.section_version =
            project_file::SectionVersionOf(sections::Section::IncludeFiles, *model_.row);
        EmptyPart(Part::IncludeFiles);
      }
      for (auto& slot : include_files.slots) {
        LayOut(slot.block, Part::IncludeFiles, slot.name.index, slot.name.name);
      }
      FillList(model_.extension_packages, Part::ExtensionPackages,
               project_file::SectionVersionOf(sections::Section::ExtensionPackages, *model_.row));
    }
    if (!model_.game_information.read || Lost(Part::GameInformation)) {
      model_.game_information = {};
      model_.game_information.read = true;
      model_.game_information.fields = DefaultGameInformation(model_);
      EmptyPart(Part::GameInformation);
    }
    FillList(model_.library_creation_code, Part::LibraryCreationCode,
             project_file::SectionVersionOf(sections::Section::LibraryCreationCode, *model_.row));
    if (!model_.room_order.read || Lost(Part::RoomOrder)) {
      model_.room_order = {};
      model_.room_order.section_version = model_.row->room_order_version;
      out_.room_order_rebuilt = true;
      EmptyPart(Part::RoomOrder);
    }
    if (!model_.tree.read || Lost(Part::ResourceTree)) {
      model_.tree = {};
      out_.tree_rebuilt = true;
      EmptyPart(Part::ResourceTree);
    }
  }

  // Whether the entry at `index` of the section the tree's `kind` stands for exists.
  bool Exists(std::int32_t kind, std::int32_t index) {
    bool found = false;
    const auto look = [&](const auto& section) {
      found = index >= 0 && index < static_cast<std::int32_t>(section.slots.size()) &&
              section.slots[index].exists;
    };
    switch (kind) {
      case kinds::kObjects: look(model_.objects); break;
      case kinds::kSprites: look(model_.sprites); break;
      case kinds::kSounds: look(model_.sounds); break;
      case kinds::kRooms: look(model_.rooms); break;
      case kinds::kBackgrounds: look(model_.backgrounds); break;
      case kinds::kScripts: look(model_.scripts); break;
      case kinds::kPaths: look(model_.paths); break;
      case kinds::kFonts:
        if (model_.row->layout == Layout::Layout5) {
          look(model_.data_files);
        } else {
          look(model_.fonts);
        }
        break;
      case kinds::kTimelines: look(model_.timelines); break;
      default: found = true;  // the game information, the settings, the packages
    }
    return found;
  }

  struct Root {
    std::int32_t status, kind;
    const char* name;
  };

  // A tree of the version's roots, each resource root listing its section's entries.
  void BuildTree() {
    const bool five = model_.row->layout == Layout::Layout5;
    std::vector<Root> roots = {
        {kinds::kRoot, kinds::kSprites, "Sprites"},
        {kinds::kRoot, kinds::kSounds, "Sounds"},
        {kinds::kRoot, kinds::kBackgrounds, "Backgrounds"},
        {kinds::kRoot, kinds::kPaths, "Paths"},
        {kinds::kRoot, kinds::kScripts, "Scripts"},
        {kinds::kRoot, kinds::kFonts, five ? "Data Files" : "Fonts"},
        {kinds::kRoot, kinds::kTimelines, "Time Lines"},
        {kinds::kRoot, kinds::kObjects, "Objects"},
        {kinds::kRoot, kinds::kRooms, "Rooms"},
        {kinds::kResource, kinds::kGameInformation, "Game Information"},
        {kinds::kResource, kinds::kSettings, five ? "Game Options" : "Global Game Settings"},
        {kinds::kResource, kinds::kExtensionPackages, "Extension Packages"},
    };
    roots.resize(std::min<std::size_t>(roots.size(), model_.row->tree_roots));
    auto& nodes = model_.tree.nodes;
    for (const Root& root : roots) {
      nodes.push_back({0, root.status, root.kind, 0, root.name, 0});
      if (root.status != kinds::kRoot) continue;
      const std::size_t at = nodes.size() - 1;
      const auto list = [&](const auto& section) {
        for (const auto& slot : section.slots) {
          if (!slot.exists) continue;
          nodes.push_back({1, kinds::kResource, root.kind, slot.name.index, slot.name.name, 0});
          ++nodes[at].children;
        }
      };
      switch (root.kind) {
        case kinds::kSprites: list(model_.sprites); break;
        case kinds::kSounds: list(model_.sounds); break;
        case kinds::kBackgrounds: list(model_.backgrounds); break;
        case kinds::kPaths: list(model_.paths); break;
        case kinds::kScripts: list(model_.scripts); break;
        case kinds::kFonts:
          if (five) {
            list(model_.data_files);
          } else {
            list(model_.fonts);
          }
          break;
        case kinds::kTimelines: list(model_.timelines); break;
        case kinds::kObjects: list(model_.objects); break;
        case kinds::kRooms: list(model_.rooms); break;
        default: break;
      }
    }
  }

  void RepairTree() {
    model_.tree.read = true;
    if (out_.tree_rebuilt) {
      BuildTree();
      return;
    }
    // The nodes in their order, each a child of the nearest node before it whose count of
    // children is not used up: a resource that names no entry is left out with everything
    // below it, and the counts of the nodes kept follow. Done with a stack of the open
    // nodes, not by recursion, so a tree nested as deep as the file allows costs no stack.
    const std::vector<sections::TreeNode> nodes = std::move(model_.tree.nodes);
    struct Open {
      std::int32_t children_left;
      std::size_t kept_at;  // its place in `kept`; unused when dropped
      bool dropped;
    };
    std::vector<Open> open;
    std::vector<sections::TreeNode> kept;
    for (const sections::TreeNode& node : nodes) {
      while (!open.empty() && open.back().children_left <= 0) open.pop_back();
      const auto depth = static_cast<std::int32_t>(open.size());
      const bool parent_dropped = !open.empty() && open.back().dropped;
      const bool keep = !parent_dropped && !(node.status == kinds::kResource && depth > 0 &&
                                             !Exists(node.kind, node.index));
      if (!open.empty()) {
        --open.back().children_left;
        if (keep) ++kept[open.back().kept_at].children;
      }
      if (keep) {
        kept.push_back(node);
        kept.back().depth = depth;
        kept.back().children = 0;
      } else {
        ++out_.tree_nodes_removed;
      }
      if (node.children > 0) open.push_back({node.children, kept.size() - 1, !keep});
    }
    model_.tree.nodes = std::move(kept);
    if (out_.tree_nodes_removed > 0) Changed();
  }

  void RepairRoomOrder() {
    auto& order = model_.room_order;
    order.read = true;
    const auto& rooms = model_.rooms.slots;
    const auto exists = [&](std::int32_t index) {
      return index >= 0 && index < static_cast<std::int32_t>(rooms.size()) && rooms[index].exists;
    };
    if (out_.room_order_rebuilt) {
      for (const auto& slot : rooms) {
        if (slot.exists) order.items.push_back(slot.name.index);
      }
      return;
    }
    const auto before = order.items.size();
    std::erase_if(order.items, [&](std::int32_t index) { return !exists(index); });
    out_.room_order_removed = static_cast<std::int32_t>(before - order.items.size());
    if (out_.room_order_removed > 0) Changed();
  }

  // The last ids are at least the largest ids the rooms hold, so that the next instance or
  // tile placed gets an id no room has.
  void RepairLastIds() {
    constexpr std::int32_t kNoInstance = 100000;
    constexpr std::int32_t kNoTile = 10000000;
    LastIdsChange change;
    change.was_read = model_.last_ids.has_value();
    const sections::LastIds before = model_.last_ids.value_or(sections::LastIds{kNoInstance, kNoTile});
    sections::LastIds after = before;
    for (const auto& slot : model_.rooms.slots) {
      if (!slot.exists) continue;
      for (const auto& instance : slot.entry.instances) after.instance = std::max(after.instance, instance.id);
      for (const auto& tile : slot.entry.tiles) after.tile = std::max(after.tile, tile.id);
    }
    model_.last_ids = after;
    if (change.was_read && after == before) return;
    change.instance_before = before.instance;
    change.instance_after = after.instance;
    change.tile_before = before.tile;
    change.tile_after = after.tile;
    out_.last_ids = change;
    Changed();
  }

  project_file::ProjectModel& model_;
  const project_file::ReadStop& stop_;
  Salvage& out_;
  const bool keep_cut_entry_;
  const std::vector<PassedBlock>& passed_;
};

}  // namespace

std::optional<Salvage> SalvageModel(project_file::ModelReading& reading, bool keep_cut_entry,
                                    const std::vector<PassedBlock>& passed, Unrepairable& refused) {
  const auto& model = reading.model;
  if (!model.row) {
    refused.reason = texts::kRepairNoVersion;
    return std::nullopt;
  }
  if (!model.settings_read ||
      (reading.stop.failure && reading.stop.part <= Part::Settings)) {
    refused.reason = texts::kRepairNoSettings;
    return std::nullopt;
  }
  Salvage salvage;
  Salvager(reading, keep_cut_entry, passed, salvage).Run();
  return salvage;
}

}  // namespace korvane::repair
