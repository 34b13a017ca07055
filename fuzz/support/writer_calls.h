#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/extraction_run.h"
#include "common/name_text.h"
#include "operation_recorder.h"
#include "writing/output_folder.h"
#include "run/run_options.h"
#include "scratch.h"

namespace korvane::hostile {

// One file that the walk had written, as it asked for it.
struct WriterCall {
  // Inflate: a zlib block, inflated; Write: a block as stored; Bgra: raw pixels of the
  // declared size (8.x), written as a 32-bit BMP; Code (--everything): code as stored,
  // written decoded into UTF-8; Json (--everything): a JSON document the walk composed from
  // an entry's fields in a scratch file as it read them, which no stored block holds (its
  // block is empty); Page (--everything): the gallery page, made from what the run wrote
  // (its block is empty).
  enum class Kind { Inflate, Write, Bgra, Code, Json, Page, Picture, Xml };
  Kind kind;
  std::string path;   // the file's full path
  std::string block;  // the bytes the file is made from
  WriteResult result;
  std::int32_t width = 0;  // Bgra: the size declared beside the pixels
  std::int32_t height = 0;
  NameEncoding encoding = NameEncoding::Cp1250;  // Code: the project's, by its version
};

// Why the file `content` that `call` made is not what it should be; empty when it is. The
// file holds the block (Write); the block inflated as zlib defines it, nothing when the
// stream is damaged (Inflate); or a BMP that shows exactly the block's pixels at the
// declared size, nothing when the block does not hold that many pixels (Bgra), which must
// then be the damaged item it was counted as; the code decoded whole in the project's
// encoding (Code: the file is written a piece at a time, and must decode as the whole);
// a JSON document that parses (Json: what it holds is the walk's own composition, which the
// tests of --everything compare field by field, so only its form is checked here). A
// damaged Write, Code or Json file (past the run's write budget) is empty.
std::string WrongFile(const WriterCall& call, const std::string& content);

// Every file asked for since the last ClearWriterCalls() by runs started with
// RecordingRunOptions().
const std::vector<WriterCall>& WriterCalls();
void ClearWriterCalls();

// Run options whose output records every file in WriterCalls() and then writes it through
// a real OutputFolder.
RunOptions RecordingRunOptions();

// One whole run (Execute) of `project`, put in place as the project file of `folders`,
// through a window that records every operation and an output that records every file (the
// writer calls cleared first), with allocations watched: what it ended with, the window's
// operations, the largest allocation made while it ran, and whether it left a file
// descriptor open.
struct WatchedRun {
  RunResult result{RunOutcome::UnexpectedError, {}};
  std::vector<Operation> operations;
  std::size_t largest_allocation = 0;
  bool descriptor_left_open = false;
};
// With `everything`, the run reads every section (--everything).
WatchedRun RunWatched(const RunFolders& folders, std::string_view project,
                      AcceptedVersions accepted, bool everything = false);

}  // namespace korvane::hostile
