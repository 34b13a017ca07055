#pragma once

// Every 8.x block of a model, in file order: the settings', each trigger's, each entry's
// of every section of entries and the game information's. For clearing what a block holds
// as stored (so that the writer lays it out from its fields) and for comparing two models'
// blocks.

#include <type_traits>

#include "project_file/project_model.h"

namespace korvane::project_file {

// Calls `f(block)` for each 8.x block of `model` (a ProjectModel, const or not).
template <typename Model, typename F>
void ForEachBlock8(Model& model, F f) {
  static_assert(std::is_same_v<std::remove_const_t<Model>, ProjectModel>);
  f(model.settings.block);
  if (model.triggers) {
    for (auto& trigger : model.triggers->triggers) f(trigger.block);
  }
  auto section = [&](auto& s) {
    for (auto& slot : s.slots) f(slot.block);
  };
  section(model.sounds);
  section(model.sprites);
  section(model.backgrounds);
  section(model.paths);
  section(model.scripts);
  section(model.data_files);
  section(model.fonts);
  section(model.timelines);
  section(model.objects);
  section(model.rooms);
  section(model.include_files);
  f(model.game_information.block);
}

// Makes the writer lay out every 8.x block of `model` from its fields and compress it.
inline void ForgetStoredBlocks(ProjectModel& model) {
  ForEachBlock8(model, [](Block8& block) { block.stored.clear(); });
}

}  // namespace korvane::project_file
