#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "allocation_watch.h"
#include "checks.h"
#include "reading/project_reader.h"
#include "scratch.h"

namespace korvane::hostile {
namespace {

enum class Read { Int32, Skip, SkipString, Block, Name, Position };

Read ReadOf(std::uint8_t choice) {
  switch (choice & 7) {
    case 0: return Read::Int32;
    case 1: return Read::Skip;
    case 2: return Read::SkipString;
    case 3: case 5: return Read::Block;
    case 4: case 6: return Read::Name;
    default: return Read::Position;
  }
}

const char* NameOf(Read read) {
  switch (read) {
    case Read::Int32: return "ReadInt32";
    case Read::Skip: return "Skip";
    case Read::SkipString: return "SkipString";
    case Read::Block: return "ReadBlock";
    case Read::Name: return "ReadName";
    case Read::Position: return "Position";
  }
  return "?";
}

enum class Failure { None, NegativeLength, TooShort, Other };

// The format as plainly as it can be said: a position over the bytes, int32 little-endian,
// lengths that are never negative, and no read past the end.
class Model {
 public:
  explicit Model(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t position = 0;

  Failure Int32(std::int32_t& value) {
    if (position + 4 > Size()) return Failure::TooShort;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes_[position + i]);
    value = static_cast<std::int32_t>(v);
    position += 4;
    return Failure::None;
  }

  Failure Length(std::int32_t& length) {
    if (const Failure f = Int32(length); f != Failure::None) return f;
    return length < 0 ? Failure::NegativeLength : Failure::None;
  }

  Failure Bytes(std::string& out) {
    std::int32_t length = 0;
    if (const Failure f = Length(length); f != Failure::None) return f;
    if (position + length > Size()) return Failure::TooShort;
    out.assign(bytes_.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(length)));
    position += length;
    return Failure::None;
  }

 private:
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::string_view bytes_;
};

struct ReaderFolders {
  ScratchFolder root{"reader"};
  std::string stream = root / "stream.gm6";
};

ReaderFolders& Folders() {
  static ReaderFolders folders;
  return folders;
}

// Runs one read on the real reader; the failure kind is what the walk would see.
template <typename Action>
Failure Attempt(Action action) {
  try {
    action();
    return Failure::None;
  } catch (const WalkFailure& failure) {
    switch (failure.kind()) {
      case WalkFailureKind::CutShort:
      case WalkFailureKind::Layout:
      case WalkFailureKind::NotEstablished: return Failure::TooShort;
      case WalkFailureKind::OutOfMemory:
      case WalkFailureKind::NotOpened:
      case WalkFailureKind::UnknownVersion: return Failure::Other;
      case WalkFailureKind::Stopped:
      case WalkFailureKind::Damaged:
      case WalkFailureKind::Internal: break;
    }
    return Failure::NegativeLength;
  } catch (...) {
    return Failure::Other;
  }
}

}  // namespace

Findings CheckReaders(std::string_view input) {
  Findings findings;
  const std::size_t count = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 48;
  const std::string_view choices = input.substr(input.empty() ? 0 : 1).substr(0, count);
  const std::string_view stream = input.substr(std::min(input.size(), 1 + choices.size()));
  ReaderFolders& folders = Folders();
  PutFile(folders.stream, stream);

  const std::set<int> descriptors_before = OpenDescriptors();
  std::size_t largest = 0;
  {
    Model model(stream);
    std::optional<FileReader> reader;
    BlockBuffer block;
    {
      const WatchedScope watch;
      reader.emplace(folders.stream);
    }
    largest = AllocationWatch::Largest();
    if (reader->Size() != static_cast<std::int64_t>(stream.size())) {
      findings.push_back("the reader sees " + std::to_string(reader->Size()) + " bytes of " +
                         std::to_string(stream.size()));
    }
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const auto choice = static_cast<std::uint8_t>(choices[i]);
      const Read read = ReadOf(choice);
      const std::string at = std::string(NameOf(read)) + " #" + std::to_string(i) + " at " +
                             std::to_string(model.position);
      Failure expected = Failure::None, actual = Failure::None;
      std::string expected_bytes, actual_bytes;
      std::int32_t expected_value = 0, actual_value = 0;
      {
        const WatchedScope watch;
        switch (read) {
          case Read::Int32:
            actual = Attempt([&] { actual_value = reader->ReadInt32(); });
            break;
          case Read::Skip: reader->Skip(choice >> 3); break;
          case Read::SkipString: actual = Attempt([&] { reader->SkipString(); }); break;
          case Read::Block:
            actual = Attempt([&] { reader->ReadBlock(block); });
            break;
          case Read::Name:
            actual = Attempt([&] { actual_bytes = reader->ReadName(); });
            break;
          case Read::Position: break;
        }
      }
      largest = std::max(largest, AllocationWatch::Largest());
      switch (read) {
        case Read::Int32: expected = model.Int32(expected_value); break;
        case Read::Skip: model.position += choice >> 3; break;
        case Read::SkipString: {
          std::int32_t length = 0;
          expected = model.Length(length);
          if (expected == Failure::None) model.position += length;
          break;
        }
        case Read::Block:
          expected = model.Bytes(expected_bytes);
          if (actual == Failure::None) {
            actual_bytes.assign(reinterpret_cast<const char*>(block.data()), block.size());
          }
          break;
        case Read::Name: expected = model.Bytes(expected_bytes); break;
        case Read::Position: break;
      }
      if (actual != expected) {
        findings.push_back(at + ": failure kind " + std::to_string(static_cast<int>(actual)) +
                           ", the format calls for " + std::to_string(static_cast<int>(expected)));
        break;
      }
      if (actual != Failure::None) break;  // the walk stops at its first failure
      if (actual_value != expected_value || actual_bytes != expected_bytes) {
        findings.push_back(at + ": read other bytes than the file holds there");
      }
      if (reader->Position() != model.position) {
        findings.push_back(at + ": position " + std::to_string(reader->Position()) + ", expected " +
                           std::to_string(model.position));
        break;
      }
    }
  }
  if (OpenDescriptors() != descriptors_before) findings.push_back("a file descriptor was left open");
  if (FileBytes(folders.stream) != stream) findings.push_back("the reader changed the file");
  if (AllocationWatch::Available() && largest > stream.size() + kAllocationSlack) {
    findings.push_back("an allocation of " + std::to_string(largest) + " bytes for a file of " +
                       std::to_string(stream.size()));
  }
  return findings;
}

}  // namespace korvane::hostile
