#include "reading/encoded_header.h"

namespace korvane {
namespace {

inline constexpr std::int64_t kJunkWord = 4;  // each junk word is an int's width

}  // namespace

EncodedStart ReadEncodedStart(ProjectReader& file) {
  const std::int32_t junk_before = file.ReadLength();
  const std::int32_t junk_after = file.ReadLength();
  file.Skip(std::int64_t{junk_before} * kJunkWord);
  const std::int32_t seed = file.ReadInt32();
  file.Skip(std::int64_t{junk_after} * kJunkWord);
  // The game id's first byte is stored plain; everything after it is encoded.
  return {seed, file.Position() + 1};
}

}  // namespace korvane
