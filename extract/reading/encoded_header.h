#pragma once

// The header of a file read through the decoding layer (701): after the signature and the
// version, two counts of junk words, the first run of junk, the seed and the second run, all
// stored plain; the game id's first byte is plain too, and every byte after it is encoded.

#include <cstdint>

#include "reading/project_reader.h"

namespace korvane {

struct EncodedStart {
  std::int32_t seed;
  std::int64_t first_encoded;  // the file offset of the first encoded byte
};

// Reads the counts, the junk and the seed from `file`, which stands just after the version
// (offset 8), and leaves it at the game id's first byte.
EncodedStart ReadEncodedStart(ProjectReader& file);

}  // namespace korvane
