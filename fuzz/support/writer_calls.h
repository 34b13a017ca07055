#pragma once

#include <string>
#include <vector>

namespace korvane::hostile {

// One call of a writer of the extraction core, as the walk made it.
struct WriterCall {
  enum class Kind { Inflate, Write };
  Kind kind;
  std::string path;
  std::string block;  // the bytes handed to the writer
};

// Every call of InflateBlockToFile and WriteBlockToFile since the last ClearWriterCalls().
// The calls are caught at link time (the library that holds these functions links with
// --wrap for both writers), so the count is that of real calls, not of log lines.
const std::vector<WriterCall>& WriterCalls();
void ClearWriterCalls();

// Whether the link-time wrapping is in place; without it no call would ever be seen.
bool WriterCallsAreCaught();

}  // namespace korvane::hostile
