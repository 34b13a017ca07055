#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// What the fast inflater made of a block.
enum class FastInflate {
  // The block holds one whole, valid zlib stream (bytes after its end are ignored, as zlib
  // ignores them); `produced` bytes of `out` hold all it inflates to.
  Done,
  // The stream inflates to more than the room given: nothing is to be kept.
  TooLarge,
  // Anything else: a damaged or cut-short stream, a preset dictionary, a wrong check
  // value. The caller takes zlib's verdict on the block, which decides what a file of a
  // damaged or cut-short stream holds.
  NotSure,
};

// Inflates the zlib stream in `data` at once into `out` (`capacity` bytes) with libdeflate,
// which is about twice as fast as zlib. It only ever says Done for a stream that zlib
// inflates to the same bytes with the same verdict (a complete stream whose Adler-32
// matches), so a run's files and log are those of zlib whichever inflater made them.
// Thread-safe: each thread keeps its own decompressor. `consumed`, when given, is set to
// the bytes of `data` the stream takes (Done only).
FastInflate InflateWhole(const std::uint8_t* data, std::size_t count, std::uint8_t* out,
                         std::size_t capacity, std::size_t& produced,
                         std::size_t* consumed = nullptr);

}  // namespace korvane
