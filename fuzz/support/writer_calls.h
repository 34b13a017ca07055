#pragma once

#include <string>
#include <vector>

#include "output_folder.h"
#include "run_options.h"

namespace korvane::hostile {

// One file that the walk had written, as it asked for it.
struct WriterCall {
  enum class Kind { Inflate, Write };
  Kind kind;
  std::string path;   // the file's full path
  std::string block;  // the bytes the file is made from
  WriteResult result;
};

// Every file asked for since the last ClearWriterCalls() by runs started with
// RecordingRunOptions().
const std::vector<WriterCall>& WriterCalls();
void ClearWriterCalls();

// Run options whose output records every file in WriterCalls() and then writes it through
// a real OutputFolder.
RunOptions RecordingRunOptions();

}  // namespace korvane::hostile
