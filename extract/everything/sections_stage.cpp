#include "everything/sections_stage.h"

#include "common/texts.h"
#include "everything/section_output.h"
#include "sections/sections.h"
#include "sections/whole_project.h"

namespace korvane {

void SectionsStage::ReadOn(FileReader& in, WalkInProgress& walk) {
  if (!start_ || !images_.kept()) return;
  const std::string& project = start_->project;
  const std::int32_t version = start_->version;
  SectionOutput sections(start_->store, start_->output, start_->observer, version);
  sections.DrawRooms(*images_.kept(), start_->budget);
  // A second reader of the same open file reads the objects' names ahead when a
  // collision event names an object later in the file.
  const std::int64_t sections_start = in.Position();
  sections.NameObjectsAhead(
      [&project, &in, version, sections_start](sections::SectionItems& items) {
        FileReader again(in, sections_start);
        sections::ReadSectionsAfterWalk(project, again, version, items);
      },
      start_->stop);
  try {
    sections::ReadSectionsAfterWalk(project, in, version, sections);
  } catch (...) {
    // A project cut short or damaged inside its rooms: the maps written so far still get
    // the tilesets they name. The walk then ends on the failure that cut it.
    if (walk.InProject(std::current_exception())) sections.FinishRoomsCutShort();
    throw;
  }
  walk.SetProgress(in);
  // Said after the gallery page, which comes last of the files (StoreLast).
  bytes_left_ = sections::BytesAfter(in);
}

void SectionsStage::StoreLast(ItemStore& store, const WalkReport& report) {
  if (bytes_left_ == 0 || report.end == WalkEnd::Stopped) return;
  store.Line(texts::kLineBytesLeftBefore + std::to_string(bytes_left_) +
             texts::kLineBytesLeftAfter);
}

}  // namespace korvane
