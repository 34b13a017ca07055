// Versions 600 and 701: loose fields, images in slots. 701 differs in its header (the seed
// and its junk, then every byte from the game id's second on encoded), two more keys in
// the settings and the fields after the icon.

#include <optional>
#include <string>
#include <utility>

#include "common/format_versions.h"
#include "layouts/fields.h"
#include "layouts/layouts.h"
#include "layouts/slot_sections.h"
#include "reading/encoded_header.h"
#include "reading/reader_layers.h"

namespace korvane {
namespace {

// From the error options after the icon to the sounds' section version inclusive.
void PassOverSettingsTail(ProjectReader& in, const FormatVersion& row) {
  in.Skip(fields::kErrorOptions);
  in.SkipString();  // author
  if (row.game_version_text) {
    in.SkipString();  // game version, as text
    in.Skip(fields::kTime);
  } else {
    in.Skip(fields::kVersionAndLastChange);
  }
  in.SkipString();  // information
  for (std::int32_t pairs = in.ReadInt32(), i = 0; i < pairs; ++i) {  // constants
    in.SkipString();
    in.SkipString();
  }
  if (row.version_information) {
    in.Skip(fields::kVersionNumbers);
    for (int i = 0; i < fields::kVersionTexts; ++i) in.SkipString();
    in.Skip(fields::kSectionVersion);
  } else {  // the included files in their place
    for (std::int32_t entries = in.ReadInt32(), i = 0; i < entries; ++i) in.SkipString();
    in.Skip(fields::kIncludeOptions + fields::kSectionVersion);
  }
}

void Sounds(ProjectReader& in, WalkItems& items) {
  items.BeginSounds();
  slots::ForEachEntry(in, items, [&] {
    std::string name = in.ReadName();
    SoundProperties properties;
    if (const auto head = fields::ReadGroup<fields::kSoundVersionAndKind6>(in)) {
      fields::Cursor f(head->data());
      f.Pass(fields::kInt);
      properties.kind = f.Int();
    }
    properties.extension = fields::ReadOrSkipString(in);
    if (properties.extension) items.SoundExtensionRead(*properties.extension);
    items.BeginSound(std::move(name), in.ReadName());
    if (in.ReadInt32() != 0) items.StoreSound(in, Content::Zlib());
    if (const auto tail = fields::ReadGroup<fields::kSoundTail6>(in)) {
      fields::SoundTail(fields::Cursor(tail->data()), properties);
    }
    items.SetSoundProperties(std::move(properties));
  });
  items.SetProgress(in);
}

}  // namespace

void WalkLayout6(ProjectReader& file, std::int32_t version, WalkItems& items) {
  const FormatVersion& row = RequireVersion(version);
  std::optional<ObfuscatedReader> decoded;
  ProjectReader* reader = &file;
  if (row.encoded) {
    const EncodedStart start = ReadEncodedStart(file);
    decoded.emplace(file, start.seed, start.first_encoded);
    reader = &*decoded;
  }
  ProjectReader& in = *reader;
  in.Skip(fields::kHeader6 + fields::SettingsBeforeBar6(row));
  slots::Loading(in, items);

  items.BeginIcon();
  in.Skip(fields::kLoadingOptions);
  items.StoreIcon(in);
  items.SetProgress(in);

  PassOverSettingsTail(in, row);
  items.SetProgress(in);

  Sounds(in, items);
  slots::Sprites(in, items, slots::EntryFields::k6);
  slots::Backgrounds(in, items, slots::EntryFields::k6);
}

}  // namespace korvane
