#include "damaged_project.h"

#include <stdexcept>

namespace korvane::fixture {

Project FullProject(std::int32_t version) {
  Project project = CompleteProject(version);
  project.sections = CompleteSections(version);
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
  }
  file.bytes = Serialize(project);
  return file;
}

}  // namespace korvane::fixture
