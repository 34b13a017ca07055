// The promises of the project model's reader and writer on arbitrary project bytes.

#include <algorithm>
#include <exception>

#include "allocation_watch.h"
#include "checks.h"
#include "project_file/model_blocks.h"
#include "project_file/model_reader.h"
#include "project_file/project_writer.h"
#include "scratch.h"

namespace korvane::hostile {
namespace {

using project_file::ModelReading;
using project_file::ProjectModel;

ScratchFolder& Folder() {
  static ScratchFolder folder("model");
  return folder;
}

// The largest blob the model holds inflated out of an 8.x block (a raw sound, a frame's
// pixels): a model may hold it whole, so it may cost that much at once.
std::size_t LargestInflatedBlob(const ProjectModel& model) {
  std::size_t largest = 0;
  for (const auto& slot : model.sounds.slots) largest = std::max(largest, slot.entry.raw.size());
  for (const auto& slot : model.sprites.slots) {
    for (const auto& frame : slot.entry.frames) largest = std::max(largest, frame.pixels.size());
  }
  for (const auto& slot : model.backgrounds.slots) {
    largest = std::max(largest, slot.entry.image8.pixels.size());
  }
  return largest;
}

ProjectModel FieldsOnly(ProjectModel model) {
  project_file::ForEachBlock8(model, [](project_file::Block8& block) { block = {}; });
  return model;
}

}  // namespace

Findings CheckProjectModel(std::string_view project) {
  Findings findings;
  const std::string path = Folder() / "gra.gmk";
  PutFile(path, project);
  const std::set<int> open_before = OpenDescriptors();
  ModelReading reading;
  std::size_t largest = 0;
  try {
    {
      WatchedScope watch;
      reading = project_file::ReadProjectModel(path);
      largest = AllocationWatch::Largest();
    }
  } catch (const std::exception& e) {
    findings.push_back(std::string("ReadProjectModel threw: ") + e.what());
    return findings;
  }
  if (OpenDescriptors() != open_before) findings.push_back("a file descriptor was left open");
  // The walk's bound: the input (or the largest blob kept inflated) and 16 MiB.
  const std::size_t bound = std::max(project.size(), LargestInflatedBlob(reading.model)) +
                            16 * 1024 * 1024 + kAllocationSlack;
  if (AllocationWatch::Available() && largest > bound) {
    findings.push_back("an allocation of " + std::to_string(largest) + " bytes");
  }
  const project_file::ReadStop& stop = reading.stop;
  // Whole: no failure, the tree ending at the last byte, every block exact, the settings
  // read; not whole: one of the four says why.
  const bool to_the_end = stop.offset == static_cast<std::int64_t>(project.size());
  if (stop.whole != (!stop.failure && to_the_end && stop.damaged_blocks.empty() &&
                     !stop.settings_lost)) {
    findings.push_back("the stop says whole where the reading was not, or the other way");
  }
  if (stop.failure && stop.failure->in_project() &&
      (stop.offset < 0 || stop.offset > static_cast<std::int64_t>(project.size()))) {
    findings.push_back("the stop's offset " + std::to_string(stop.offset) + " lies outside the file");
  }
  if (static_cast<std::size_t>(stop.size) != project.size() && reading.model.row) {
    findings.push_back("the stop's size is not the file's");
  }

  // Whatever was read, the writer writes it or refuses it; a model read whole is written
  // so that it reads back whole to the same fields.
  project_file::Bytes written;
  try {
    written = project_file::ProjectBytes(reading.model);
  } catch (const project_file::UnwritableModel&) {
    return findings;
  } catch (const std::exception& e) {
    findings.push_back(std::string("ProjectBytes threw: ") + e.what());
    return findings;
  }
  if (!stop.whole) return findings;
  PutFile(path, std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));
  const ModelReading again = project_file::ReadProjectModel(path);
  if (!again.stop.whole) {
    findings.push_back(std::string("a model read whole, written, does not read whole: ") +
                       project_file::PartName(again.stop.part));
  } else if (!(FieldsOnly(again.model) == FieldsOnly(reading.model))) {
    findings.push_back("a model read whole, written, reads back to other fields");
  }
  return findings;
}

}  // namespace korvane::hostile
