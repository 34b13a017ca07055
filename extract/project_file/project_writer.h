#pragma once

// Writes a ProjectModel (project_model.h) as a project file of its version into a sink:
// the header, the settings, the media and every later section in the version's order,
// each field as its row in sections/section_fields.h and the table of versions
// (common/format_versions.h) say. Compressed blocks are written as their stored bytes;
// an 8.x block without stored bytes is laid out from its fields and compressed. 701 is
// written through the encoding of its seed from the game id's second byte on.
//
// An undamaged file read by ReadProjectModel and written back is the same file, byte for
// byte (scripts/roundtrip-check, tests/core/project_writer_test.cpp).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/file_output.h"
#include "project_file/project_model.h"

namespace korvane::project_file {

// The model cannot be written as its version stores it (no row, an include file, a count
// that says more than the model holds, an object's last event type beyond 4095, a length
// an int32 cannot hold); what() says which.
class UnwritableModel : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `model` into `sink`. False when the sink refused a write (then the bytes written
// so far are incomplete); throws UnwritableModel before writing anything it cannot write.
bool WriteProject(const ProjectModel& model, FileSink& sink);

// The same into memory.
Bytes ProjectBytes(const ProjectModel& model);

}  // namespace korvane::project_file
