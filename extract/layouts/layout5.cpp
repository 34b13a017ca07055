// Versions 500, 510 and 530: loose fields, images in slots; sounds carry a kind instead of
// a data flag and no stored file name, only an extension.

#include <string>
#include <utility>

#include "common/format_versions.h"
#include "layouts/fields.h"
#include "layouts/layouts.h"
#include "layouts/slot_sections.h"

namespace korvane {

void WalkLayout5(ProjectReader& in, std::int32_t version, WalkItems& items) {
  const FormatVersion& row = RequireVersion(version);
  in.Skip(fields::kHeader5 + fields::SettingsBeforeBar5(row));
  slots::Loading(in, items);

  items.BeginIcon();
  if (row.loading_options) in.Skip(fields::kLoadingOptions);
  items.StoreIcon(in);
  items.SetProgress(in);

  in.Skip(fields::kErrorOptions);
  in.SkipString();  // author
  in.Skip(fields::kVersionAndLastChange);
  in.SkipString();  // information
  if (row.constants) {
    for (std::int32_t pairs = in.ReadInt32(), i = 0; i < pairs; ++i) {  // constants
      in.SkipString();
      in.SkipString();
    }
  }
  in.Skip(fields::kSectionVersion);
  items.SetProgress(in);

  items.BeginSounds();
  slots::ForEachEntry(in, items, [&] {
    std::string name = in.ReadName();
    in.Skip(fields::kSoundVersion5);
    SoundProperties properties;
    const std::int32_t kind = in.ReadInt32();
    properties.kind = kind;
    // No file name is stored: the sound's own name with its extension stands for it.
    std::string extension = in.ReadName();
    std::string stored_name = name + extension;
    if (extension.size() <= std::size_t{fields::kLongestKeptString}) {
      items.SoundExtensionRead(extension);
      properties.extension = std::move(extension);
    }
    items.BeginSound(std::move(name), std::move(stored_name));
    if (kind != fields::kNoSound5) items.StoreSound(in, Content::Zlib());
    if (const auto tail = fields::ReadGroup<fields::kSoundTail5>(in)) {
      fields::Cursor f(tail->data());
      f.Pass(2 * fields::kInt);  // meaning not known
      properties.preload = !f.Bool();
    }
    items.SetSoundProperties(std::move(properties));
  });
  items.SetProgress(in);

  slots::Sprites(in, items, slots::EntryFields::k5);
  slots::Backgrounds(in, items, slots::EntryFields::k5);
}

}  // namespace korvane
