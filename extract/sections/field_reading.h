#pragma once

// Fields of the sections after the backgrounds, read one at a time from any ProjectReader
// (the file, 701's decoding layer, an 8.x block's inflating layer), with the same bounds as
// the walk's: a negative length is a WalkFailure (Damaged), a length beyond what can follow
// one (CutShort) before any memory is obtained for it.

#include <cstdint>
#include <string>

#include "reading/project_reader.h"
#include "reading/reader_layers.h"
#include "sections/section_entries.h"

namespace korvane::sections::read {

inline std::int32_t Int(ProjectReader& in) { return in.ReadInt32(); }
// A bool is stored as an int32; any value but 0 is true, as the walk reads the entry flags.
inline bool Bool(ProjectReader& in) { return in.ReadInt32() != 0; }
double Double(ProjectReader& in);
// An int32 length and that many bytes; `what` names the field in a failure ("a script's
// code").
std::string Text(ProjectReader& in, const char* what);

// An int32 that must be `expected` (a section's or an entry's version); a WalkFailure
// (Layout) naming `what` otherwise.
void Version(ProjectReader& in, std::int32_t expected, const char* what);

// A stored count of elements that follow, at most `most` (WalkFailure NotEstablished naming
// `structure`, and `part` in the log's words, beyond it); a negative count is read as
// none, as the walk reads the counts of its sections.
std::int32_t Count(ProjectReader& in, std::int32_t most, const char* structure,
                   const char* part);

// Whether the file holds at least one more byte at `in`'s position.
bool MoreBytes(ProjectReader& in);

// How the block open in `block` ends after the last field read: the stream ended exactly
// there, it holds more bytes, or it gives none but is damaged or cut before its end.
BlockEnding EndOfBlock(InflatingReader& block);

}  // namespace korvane::sections::read
