#include "sections/whole_project.h"

#include <optional>

#include "reading/header_check.h"
#include "layouts/fields.h"
#include "layouts/layouts.h"
#include "common/format_versions.h"
#include "reading/encoded_header.h"
#include "reading/reader_layers.h"
#include "sections/section_entries.h"
#include "sections/sections.h"

namespace korvane::sections {
namespace {

// Takes the walk's items without keeping them: every stored block is passed over, its
// length checked against what can follow as a read of it would.
class PassOver final : public WalkItems {
 public:
  void BeginLoading() override {}
  void SetLoadingBarMode(std::int32_t) override {}
  void StoreBackBar(ProjectReader& in, Content) override { PassBlock(in); }
  void StoreFrontBar(ProjectReader& in, Content) override { PassBlock(in); }
  void NoBars() override {}
  void StoreLoadingImage(ProjectReader& in, Content) override { PassBlock(in); }
  void NoLoadingImage() override {}
  void BeginIcon() override {}
  void StoreIcon(ProjectReader& in) override { PassBlock(in); }
  void BeginSounds() override {}
  void BeginSound(std::string, std::string) override {}
  void StoreSound(ProjectReader& in, Content) override { PassBlock(in); }
  void SetSoundProperties(SoundProperties) override {}
  void BeginSprites() override {}
  void BeginSprite(std::string) override {}
  void StoreSubimage(ProjectReader& in, std::int32_t, Content) override { PassBlock(in); }
  void SetSpriteProperties(SpriteProperties) override {}
  void BeginBackgrounds() override {}
  void BeginBackground(std::string) override {}
  void StoreBackground(ProjectReader& in, Content) override { PassBlock(in); }
  void SetBackgroundProperties(BackgroundProperties) override {}
  void SetProgress(const ProjectReader&) override {}
};

// 701: the seed and the first encoded offset, from the header as the walk reads it.
EncodedStart ReadObfuscation(const std::string& path) {
  FileReader header(path);
  header.Skip(2 * fields::kInt);  // signature, version
  return ReadEncodedStart(header);
}

}  // namespace

void ReadSectionsAfterWalk(const std::string& path, FileReader& file, std::int32_t version,
                           SectionItems& items) {
  const FormatVersion& row = RequireVersion(version);
  switch (row.layout) {
    case Layout::Layout5: ReadSections5(file, version, items); break;
    case Layout::Layout6:
      if (row.encoded) {
        const EncodedStart o = ReadObfuscation(path);
        ObfuscatedReader decoded(file, o.seed, o.first_encoded);
        ReadSections6(decoded, version, items);
      } else {
        ReadSections6(file, version, items);
      }
      break;
    case Layout::Layout8: ReadSections8(file, version, items); break;
  }
}

ProjectEnd ReadWholeProject(const std::string& path, SectionItems& items) {
  FileReader file(path);
  if (const std::int32_t signature = file.ReadInt32(); signature != kProjectSignature) {
    throw LayoutFailure("signature " + std::to_string(signature), file.FieldStart());
  }
  ProjectEnd end;
  end.version = file.ReadInt32();
  if (!IsAcceptedVersion(end.version, AcceptedVersions::All)) {
    throw LayoutFailure("version " + std::to_string(end.version), file.FieldStart());
  }
  PassOver media;
  switch (RequireVersion(end.version).layout) {
    case Layout::Layout5: WalkLayout5(file, end.version, media); break;
    case Layout::Layout6: WalkLayout6(file, end.version, media); break;
    case Layout::Layout8: WalkLayout8(file, end.version, media); break;
  }
  ReadSectionsAfterWalk(path, file, end.version, items);
  end.end = file.Position();
  end.size = file.Size();
  return end;
}

}  // namespace korvane::sections
