// Versions 500, 510 and 530: loose fields, images in slots; sounds carry a kind instead of
// a data flag and no stored file name, only an extension.

#include <utility>

#include "layouts/fields.h"
#include "layouts/layouts.h"
#include "layouts/slot_sections.h"

namespace korvane {

void WalkLayout5(ProjectReader& in, std::int32_t version, WalkItems& items) {
  in.Skip(fields::kHeader5 + fields::SettingsBeforeBar5(version));
  slots::Loading(in, items);

  items.BeginIcon();
  if (version != 500) in.Skip(fields::kLoadingOptions);
  items.StoreIcon(in);
  items.SetProgress(in);

  in.Skip(fields::kErrorOptions);
  in.SkipString();  // author
  in.Skip(fields::kVersionAndLastChange);
  in.SkipString();  // information
  if (version == 530) {
    for (std::int32_t pairs = in.ReadInt32(), i = 0; i < pairs; ++i) {  // constants
      in.SkipString();
      in.SkipString();
    }
  }
  in.Skip(fields::kSectionVersion);
  items.SetProgress(in);

  items.BeginSounds();
  for (std::int32_t sounds = in.ReadInt32(), i = 0; i < sounds; ++i) {
    if (in.ReadInt32() != 0) {
      std::string name = in.ReadName();
      in.Skip(fields::kSoundVersion5);
      const std::int32_t kind = in.ReadInt32();
      // No file name is stored: the sound's own name with its extension stands for it.
      std::string stored_name = name + in.ReadName();
      items.BeginSound(std::move(name), std::move(stored_name));
      if (kind != fields::kNoSound5) items.StoreSound(in, Content::Zlib());
      in.Skip(fields::kSoundTail5);
    }
    items.SetProgress(in);
  }
  items.SetProgress(in);

  slots::Sprites(in, items, fields::kSpriteFields);
  slots::Backgrounds(in, items, fields::kBackgroundFields5);
}

}  // namespace korvane
