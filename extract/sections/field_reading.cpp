#include "sections/field_reading.h"

#include <bit>
#include <new>

namespace korvane::sections {

const char* SectionName(Section section) {
  switch (section) {
    case Section::Paths: return "paths";
    case Section::Scripts: return "scripts";
    case Section::DataFiles: return "data files";
    case Section::Fonts: return "fonts";
    case Section::Timelines: return "time lines";
    case Section::Objects: return "objects";
    case Section::Rooms: return "rooms";
    case Section::IncludeFiles: return "include files";
    case Section::ExtensionPackages: return "extension packages";
    case Section::GameInformation: return "game information";
    case Section::LibraryCreationCode: return "library creation code";
    case Section::RoomOrder: return "room order";
    case Section::ResourceTree: return "resource tree";
  }
  return "section";
}

namespace read {

double Double(ProjectReader& in) {
  in.NoteFieldStart(in.Position());
  std::uint8_t bytes[8];
  in.Read(bytes, sizeof bytes);
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  return std::bit_cast<double>(bits);
}

std::string Text(ProjectReader& in, const char* what) {
  const std::int32_t length = in.ReadLength();
  in.RequireAvailable(length, what);
  std::string text;
  try {
    text.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    throw WalkFailure(WalkFailureKind::OutOfMemory,
                      std::string("out of memory for ") + what + " of " +
                          std::to_string(length) + " bytes",
                      in.FieldStart());
  }
  in.Read(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  return text;
}

void Version(ProjectReader& in, std::int32_t expected, const char* what) {
  const std::int32_t value = in.ReadInt32();
  if (value != expected) {
    throw LayoutFailure(std::string(what) + " " + std::to_string(value) + ", expected " +
                            std::to_string(expected),
                        in.FieldStart());
  }
}

std::int32_t Count(ProjectReader& in, std::int32_t most, const char* structure,
                   const char* part) {
  const std::int32_t count = in.ReadInt32();
  if (count > most) {
    throw NotEstablished(std::string(structure) + " with " + std::to_string(count), part,
                         in.FieldStart());
  }
  return count < 0 ? 0 : count;
}

bool MoreBytes(ProjectReader& in) {
  try {
    in.RequireAvailable(1, "a byte");
    return true;
  } catch (const WalkFailure& failure) {
    if (failure.kind() != WalkFailureKind::CutShort) throw;
    return false;
  }
}

BlockEnding EndOfBlock(InflatingReader& block) {
  // The layer says whether its stream ended only through RequireAvailable: once the stream
  // has ended, nothing beyond what it still holds inflated can follow. Before any probe
  // that state is exact: a stream that ended with nothing left refuses one more byte.
  try {
    block.RequireAvailable(1, "a byte");
  } catch (const WalkFailure& failure) {
    if (failure.kind() != WalkFailureKind::CutShort) throw;
    return BlockEnding::Exact;
  }
  std::uint8_t byte = 0;
  try {
    block.Read(&byte, 1);
    return BlockEnding::BytesLeftOver;
  } catch (const WalkFailure& failure) {
    if (failure.kind() != WalkFailureKind::CutShort) throw;
  }
  // Nothing was held inflated and no byte came: the stream ended just now, or it is
  // damaged or cut. A read that fails may leave the layer counting its last piece of
  // output as held (at most one piece, 64 KiB, and at least one byte, as every block's
  // first field fills it). An ended stream refuses a piece and one byte more; a damaged
  // one never does, since the layer allows a piece beyond what it can know of.
  constexpr std::int64_t kPieceAndOne = 64 * 1024 + 1;
  try {
    block.RequireAvailable(kPieceAndOne, "a byte");
  } catch (const WalkFailure& failure) {
    if (failure.kind() != WalkFailureKind::CutShort) throw;
    return BlockEnding::Exact;
  }
  return BlockEnding::DamagedAfterFields;
}

}  // namespace read
}  // namespace korvane::sections
