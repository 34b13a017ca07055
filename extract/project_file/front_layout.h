#pragma once

// The header, the game settings, 8.x's triggers and constants, and the media sections
// (sounds, sprites, backgrounds) field by field, declared once for both directions: each
// function below is given a reading IO (model_reader.cpp: fills the model from the file)
// or a writing one (project_writer.cpp: writes the model), and the model's part, which the
// reading fills and the writing only reads. A condition on a field (a flag, a marker, a
// count) is tested after that field is transferred, so it holds the file's value either way.
//
// What an IO offers (`io.` below):
//   Int(int32), Flag(bool: an int32 0 or 1; any other value reads as true), Double(double),
//   Text(string), Blob(bytes: int32 length and the bytes), Zlib(ZlibBlock: the same, a
//   zlib stream), Guid(16 bytes), Name(EntryName, eight) (as section_fields.h's rows give
//   it); Opt(optional<int32|double|string>) and OptArray(optional<array>): a field the
//   version stores, written as its type's zero when the model lacks it; Ints(vector, n)
//   (exactly n int32s); List(vector, each) (an int32 count, then each element; a negative
//   count is none); Counted(vector, count, each) (the count a field stored before, which
//   the writing refuses when it says more than the vector holds);
//   Indexed(vector, count, each(element, index)) (as List, the count kept as stored, or
//   NoCount()); SectionVersion(section, version) (the version of a section the model did
//   not reach is written as `version`); Block(Block8, body) (8.x: a block of its own);
//   Optional(optional part, each); Encoding(header) (701: the junk, the seed, and every
//   later byte encoded); At(part), Entry(index), Begin(slot, index), End(slot),
//   SettingsDone(model): where the reading stands, for its stop (the writing ignores them).

#include <cstdint>
#include <type_traits>

#include "common/format_versions.h"
#include "project_file/model_reader.h"
#include "project_file/project_model.h"

namespace korvane::project_file::front {

// The loading-bar mode that brings two bar images.
inline constexpr std::int32_t kOwnBarImages = 2;
// The media sections' version up to 7.0 and in 8.x.
inline constexpr std::int32_t kMediaSection = 400;
inline constexpr std::int32_t kMediaSection8 = 800;
// A 5.x sound of this kind holds no data.
inline constexpr std::int32_t kNoSound5 = -1;

template <typename IO, typename S>
void ImageSlotFields(IO& io, S& slot) {
  io.Int(slot.marker);
  if (slot.marker != kNoImageMarker) io.Zlib(slot.block);
}

template <typename IO, typename B>
void FlaggedBlockFields(IO& io, B& flagged) {
  io.Int(flagged.flag);
  if (flagged.flag != 0) io.Zlib(flagged.block);
}

// After the signature and the version.
template <typename IO, typename H>
void HeaderFields(IO& io, H& h, const FormatVersion& row) {
  io.At(Part::Header);
  if (row.layout == Layout::Layout5) io.Int(h.reserved);
  if (row.encoded) io.Encoding(h);  // the junk, the seed; every byte from the game id's second on encoded
  io.Int(h.game_id);
  io.Guid(h.guid);
}

// Up to 7.0: from the loading-bar mode to the loading image.
template <typename IO, typename S>
void LoadingSlots(IO& io, S& s) {
  io.Int(s.loading_bar);
  if (s.loading_bar == kOwnBarImages) {
    ImageSlotFields(io, s.back_bar);
    ImageSlotFields(io, s.front_bar);
  }
  io.Int(s.own_loading_image);
  if (s.own_loading_image != 0) ImageSlotFields(io, s.loading_image);
}

template <typename IO, typename S>
void LoadingOptions(IO& io, S& s) {
  io.Opt(s.loading_transparent);
  io.Opt(s.loading_alpha);
  io.Opt(s.loading_scale_bar);
}

template <typename IO, typename C>
void ConstantList(IO& io, C& constants) {
  io.List(constants, [&](auto& c) {
    io.Text(c.name);
    io.Text(c.value);
  });
}

// From the error options to the information.
template <typename IO, typename S>
void Authorship(IO& io, S& s, const FormatVersion& row) {
  for (auto& e : s.errors) io.Int(e);
  io.Text(s.author);
  if (row.game_version_text) {
    io.Opt(s.game_version_text);
  } else {
    io.Opt(s.game_version_number);
  }
  io.Double(s.changed);
  io.Text(s.information);
}

// 5.x settings.
template <typename IO, typename S>
void Settings5(IO& io, S& s, const FormatVersion& row) {
  io.At(Part::Settings);
  io.Int(s.settings_version);
  io.Ints(s.display, 13);
  io.Int(s.hide_buttons);
  io.Ints(s.keys, row.setting_keys);
  io.Ints(s.unnamed, row.unnamed_setting_ints);
  LoadingSlots(io, s);
  if (row.loading_options) LoadingOptions(io, s);
  io.Blob(s.icon);
  Authorship(io, s, row);
  if (row.constants) ConstantList(io, s.constants);
}

// The fields 6.x, 7.0 and 8.x share from the display options to the freeze flag, 8.x's
// screensaver flag apart.
template <typename IO, typename S>
void DisplayAndKeys(IO& io, S& s, const FormatVersion& row, bool screensaver) {
  io.Ints(s.display, 12);
  io.Int(s.hide_buttons);
  io.Opt(s.vsync);
  if (screensaver) io.Opt(s.disable_screensaver);
  io.Ints(s.keys, row.setting_keys);
  io.Opt(s.priority);
  io.Opt(s.freeze);
}

template <typename IO, typename S>
void VersionInformation(IO& io, S& s) {
  io.OptArray(s.version_numbers);
  io.OptArray(s.version_texts);
}

// 600 and 701 settings.
template <typename IO, typename S>
void Settings6(IO& io, S& s, const FormatVersion& row) {
  io.At(Part::Settings);
  io.Int(s.settings_version);
  DisplayAndKeys(io, s, row, false);
  LoadingSlots(io, s);
  LoadingOptions(io, s);
  io.Blob(s.icon);
  Authorship(io, s, row);
  ConstantList(io, s.constants);
  if (row.version_information) {
    VersionInformation(io, s);
  } else {  // the included files in their place
    io.List(s.include_files, [&](auto& name) { io.Text(name); });
    io.Opt(s.include_folder);
    io.Opt(s.include_overwrite);
    io.Opt(s.include_remove);
  }
}

// 8.x settings: the version, then one block.
template <typename IO, typename S>
void Settings8(IO& io, S& s, const FormatVersion& row) {
  io.At(Part::Settings);
  io.Int(s.settings_version);
  io.Block(s.block, [&] {
    DisplayAndKeys(io, s, row, true);
    io.Int(s.loading_bar);
    if (s.loading_bar == kOwnBarImages) {
      FlaggedBlockFields(io, s.back_bar8);
      FlaggedBlockFields(io, s.front_bar8);
    }
    io.Int(s.own_loading_image);
    if (s.own_loading_image != 0) FlaggedBlockFields(io, s.loading_image8);
    LoadingOptions(io, s);
    io.Blob(s.icon);
    Authorship(io, s, row);
    VersionInformation(io, s);
    io.Opt(s.info_changed);
  });
}

template <typename IO, typename T>
void Triggers(IO& io, T& t) {
  io.At(Part::Triggers);
  io.Int(t.section_version);
  io.Indexed(t.triggers, io.NoCount(), [&](auto& trigger, std::int32_t) {
    io.Block(trigger.block, [&] {
      io.Flag(trigger.exists);
      if (!trigger.exists) return;
      io.Int(trigger.version);
      io.Text(trigger.name);
      io.Text(trigger.condition);
      io.Int(trigger.moment);
      io.Text(trigger.constant);
    });
  });
  io.Double(t.changed);
}

template <typename IO, typename C>
void Constants(IO& io, C& c) {
  io.At(Part::Constants);
  io.Int(c.section_version);
  ConstantList(io, c.constants);
  io.Double(c.changed);
}

// A section of entries: its version, its count, and each slot behind its exists flag (in
// 8.x inside the slot's own block, the name followed by the time of the last change);
// `fields(entry)` transfers a present entry's fields after its name.
template <typename IO, typename Section, typename Fields>
void Entries(IO& io, Section& section, Part part, bool eight, std::int32_t version,
             Fields fields) {
  io.At(part);
  // A section the model does not hold (a file cut before it) is written empty, in the
  // version every file of the layout stores.
  io.SectionVersion(section, version);
  io.Indexed(section.slots, section.count, [&](auto& slot, std::int32_t index) {
    io.Entry(index);
    io.Begin(slot, index);
    auto body = [&] {
      io.Flag(slot.exists);
      if (!slot.exists) return;
      io.Name(slot.name, eight);  // as sections/section_fields.h's rows give it
      fields(slot.entry);
    };
    if (eight) {
      io.Block(slot.block, body);
    } else {
      body();
    }
    io.End(slot);
  });
  io.Entry(-1);
}

inline std::int32_t MediaSectionVersion(const FormatVersion& row) {
  return row.layout == Layout::Layout8 ? kMediaSection8 : kMediaSection;
}

template <typename IO, typename F>
void Frame8Fields(IO& io, F& frame) {
  io.Int(frame.version);
  io.Int(frame.width);
  io.Int(frame.height);
  if (frame.width != 0 && frame.height != 0) io.Blob(frame.pixels);
}

template <typename IO, typename M>
void Sounds(IO& io, M& m, const FormatVersion& row) {
  const bool eight = row.layout == Layout::Layout8;
  Entries(io, m.sounds, Part::Sounds, eight, MediaSectionVersion(row), [&](auto& s) {
    io.Int(s.version);
    io.Int(s.kind);
    io.Text(s.extension);
    if (row.layout == Layout::Layout5) {
      if (s.kind != kNoSound5) io.Zlib(s.data);
      io.OptArray(s.tail5);
      return;
    }
    io.Opt(s.file_name);
    io.Opt(s.has_data);
    if (s.has_data.value_or(0) != 0) {
      if (eight) {
        io.Blob(s.raw);
      } else {
        io.Zlib(s.data);
      }
    }
    io.Int(s.effects);
    io.Double(s.volume);
    io.Double(s.pan);
    io.Int(s.preload);
  });
}

template <typename IO, typename M>
void Sprites(IO& io, M& m, const FormatVersion& row) {
  const bool eight = row.layout == Layout::Layout8;
  Entries(io, m.sprites, Part::Sprites, eight, MediaSectionVersion(row), [&](auto& s) {
    io.Int(s.version);
    if (eight) {
      io.Int(s.origin_x);
      io.Int(s.origin_y);
      io.List(s.frames, [&](auto& frame) { Frame8Fields(io, frame); });
      for (auto& value : s.tail8) io.Int(value);
    } else {
      for (auto& value : s.fields) io.Int(value);
      io.List(s.slots, [&](auto& slot) { ImageSlotFields(io, slot); });
    }
  });
}

// Backgrounds up to 7.0: the ints between the version and the has-image flag.
inline constexpr std::int32_t kBackgroundInts5 = 5;
inline constexpr std::int32_t kBackgroundInts6 = 12;

template <typename IO, typename M>
void Backgrounds(IO& io, M& m, const FormatVersion& row) {
  const bool eight = row.layout == Layout::Layout8;
  Entries(io, m.backgrounds, Part::Backgrounds, eight, MediaSectionVersion(row), [&](auto& b) {
    io.Int(b.version);
    if (eight) {
      for (auto& value : b.tiling8) io.Int(value);
      Frame8Fields(io, b.image8);
    } else {
      io.Ints(b.fields, row.layout == Layout::Layout5 ? kBackgroundInts5 : kBackgroundInts6);
      io.Int(b.has_image);  // read as a count of slots
      io.Counted(b.slots, b.has_image, [&](auto& slot) { ImageSlotFields(io, slot); });
    }
  });
}

// Everything from the header to the last background, in the version's order.
template <typename IO, typename M>
void Front(IO& io, M& m, const FormatVersion& row) {
  HeaderFields(io, m.header, row);
  switch (row.layout) {
    case Layout::Layout5: Settings5(io, m.settings, row); break;
    case Layout::Layout6: Settings6(io, m.settings, row); break;
    case Layout::Layout8:
      Settings8(io, m.settings, row);
      io.Optional(m.triggers, [&](auto& t) { Triggers(io, t); });
      io.Optional(m.constants, [&](auto& c) { Constants(io, c); });
      break;
  }
  io.SettingsDone(m);
  Sounds(io, m, row);
  Sprites(io, m, row);
  Backgrounds(io, m, row);
}

}  // namespace korvane::project_file::front
