/*
 * Builds one well-filled project and breaks it at one of two stages. Cuts, the flipped byte and
 * the settings damage edit the bytes of a first, sound serialization and return at once. The other
 * kinds change the project's description and leave the switch, so that a second serialization
 * writes the fault out. The marks come from the first pass in both cases, since positions are
 * looked up in it before anything is broken.
 */
#include "damaged_project.h"

#include <algorithm>
#include <stdexcept>

namespace korvane::fixture {

Project FullProject(std::int32_t version) {
  Project project = CompleteProject(version);
  project.sections = CompleteSections(version);
  // In 8.x the first sprite's and background's pixels are of some size, so that a cut or a
  // changed byte late in their block falls inside the pixels.
  if (version >= 800) {
    Sprite& sprite = project.sprites.at(0);
    sprite.width = sprite.height = 16;
    // Empty slots stay empty; a filled one gets 16 * 16 * 4 = 1024 bytes, which has to agree with
    // the width and height set above.
    for (std::size_t i = 0; i < sprite.subimages.size(); ++i) {
      if (sprite.subimages[i]) {
        sprite.subimages[i] = Block::Raw(BgraPixels(16, 16));
      }
    }
    Background& background = project.backgrounds.at(0);
    background.width = background.height = 16;
    background.images = {Block::Raw(BgraPixels(16, 16))};
  }
  return project;
}

DamagedFile MakeDamaged(std::int32_t version, Damage damage, const std::string& where) {
  Project project = FullProject(version);
  DamagedFile file;
  file.bytes = Serialize(project, &file.marks);
  constexpr std::int32_t kHuge = 0x7FFFFFF0;
  switch (damage) {
    case Damage::None: return file;
    case Damage::CutInside:
      file.bytes.resize(static_cast<std::size_t>(MarkOffset(file.marks, where) - 2));
      return file;
    case Damage::CutHalfway:
    case Damage::ByteLate: {
      const std::int64_t at = MarkOffset(file.marks, where);
      // Starting from 0 lets the first mark be measured from the start of the file. Marks at the
      // same offset as `where` are passed over, so the span is not empty when `at` is above 0.
      std::int64_t before = 0;
      for (const Mark& mark : file.marks) {
        if (mark.offset < at) before = std::max(before, mark.offset);
      }
      // With marks at 100 and 200, the cut keeps 150 bytes, while the changed byte is the one at
      // index 175.
      const auto halfway = static_cast<std::size_t>(before + (at - before) / 2);
      const auto late = static_cast<std::size_t>(before + (at - before) * 3 / 4);
      if (damage == Damage::CutHalfway) {
        file.bytes.resize(halfway);
      } else {
        file.bytes[late] = static_cast<char>(~file.bytes[late]);
      }
      return file;
    }
    case Damage::DamagedSettingsBlock: {
      // 8.x: signature, version, game id, GUID, the settings version, the block's length:
      // its stream begins here; the second byte of its zlib header turned wrong.
      constexpr std::size_t kSettingsStream8 = 4 + 4 + 4 + 16 + 4 + 4;
      // The stream starts at byte 36, so 38 bytes are needed to hold both bytes of its header.
      if (version < 800 || file.bytes.size() < kSettingsStream8 + 2) {
        throw std::out_of_range("no 8.x settings block");
      }
      // A zlib header read as a big-endian 16-bit number must be a multiple of 31; flipping the
      // lowest bit moves it by one, so the check fails.
      file.bytes[kSettingsStream8 + 1] = static_cast<char>(file.bytes[kSettingsStream8 + 1] ^ 0x01);
      return file;
    }
    case Damage::DamagedSubimage:
      if (project.sprites.at(0).subimages.size() < 2 || !project.sprites[0].subimages[1]) {
        throw std::out_of_range("the first sprite has no second subimage");
      }
      project.sprites[0].subimages[1]->DamageHeader();
      break;
    case Damage::DamagedSound:
      if (!project.sounds.at(0).data) throw std::out_of_range("the sound has no data");
      project.sounds[0].data->DamageHeader();
      break;
    case Damage::DamagedLoadingImage:
      if (!project.loading_image) throw std::out_of_range("no loading image");
      project.loading_image->DamageHeader();
      break;
    case Damage::ImpossibleLength:
      // This slot's length belongs to the block itself, whereas the other lengths are overridden
      // by key in the sections' faults.
      if (where == "sprite[0].slot[0]") {
        project.sprites.at(0).subimages.at(0)->DeclareLength(kHuge);
      } else {
        project.sections->faults.declared[where] = kHuge;
      }
      break;
    case Damage::BlockTail: project.sections->faults.block_tails[where] = "KORVANE!"; break;
    case Damage::WrongChecksum: project.sections->faults.wrong_checksums.insert(where); break;
    case Damage::NoChecksum: project.sections->faults.no_checksums.insert(where); break;
    case Damage::BytesAfterTree: project.trailing = "junk after..."; break;
    case Damage::TreeNamesMissing: {
      auto& tree = project.sections->tree;
      // Searches afresh on each call, because an insert into the tree invalidates earlier
      // iterators.
      const auto named = [&](const char* name) {
        return std::find_if(tree.begin(), tree.end(),
                            [&](const sections::TreeNode& node) { return node.name == name; });
      };
      // The parent's count goes up along with the insert, so the new node right behind it is read
      // as its first child and the nodes after it keep their places.
      named("Sprites")->children += 1;
      tree.insert(named("Sprites") + 1, sections::TreeNode{1, 3, 2, 5, "spr_ghost", 0});
      named("movement")->children += 1;
      tree.insert(named("movement") + 1, sections::TreeNode{2, 3, 7, 7, "scr_ghost", 0});
      break;
    }
  }
  file.bytes = Serialize(project);
  return file;
}

}  // namespace korvane::fixture
