#include "header_check.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "project_reader.h"
#include "texts.h"

namespace korvane {
namespace {

// The signature and the version, read through the same reader as the walk: the file is
// opened without blocking (a FIFO under the project's name is refused at the first read
// instead of hanging the open) and held with a shared lock, so a program that holds a
// write lock on it keeps it from being read, as a program that holds it open for writing
// does on the original platform. Empty when the file cannot be opened or is shorter than
// the two numbers.
std::optional<std::pair<std::int32_t, std::int32_t>> ReadSignatureAndVersion(
    const std::string& path) {
  try {
    FileReader in(path);
    const std::int32_t signature = in.ReadInt32();
    return std::pair{signature, in.ReadInt32()};
  } catch (const OpenError&) {
    return std::nullopt;
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

}  // namespace

bool IsAcceptedVersion(std::int32_t version, AcceptedVersions accepted) {
  if (accepted == AcceptedVersions::Gm6Only) return version == kProjectVersion;
  // 520 has a layout of its own that is not known; it stays refused.
  switch (version) {
    case 500: case 510: case 530: case 600: case 701: case 800: case 810: return true;
    default: return false;
  }
}

HeaderCheck ReadProjectHeader(const std::string& path, AcceptedVersions accepted) {
  const auto header = ReadSignatureAndVersion(path);
  if (!header) return HeaderCheck::Unreadable;
  if (header->first != kProjectSignature) return HeaderCheck::NotAProject;
  if (!IsAcceptedVersion(header->second, accepted)) return HeaderCheck::UnsupportedVersion;
  return HeaderCheck::Valid;
}

HeaderCheck CheckProjectHeader(WindowOperations& window, const std::string& path,
                               AcceptedVersions accepted) {
  const HeaderCheck outcome = ReadProjectHeader(path, accepted);
  switch (outcome) {
    case HeaderCheck::Unreadable: window.SetStatus(texts::kUnreadable); break;
    case HeaderCheck::NotAProject: window.SetStatus(texts::kNotAProject); break;
    case HeaderCheck::UnsupportedVersion: window.SetStatus(texts::kUnsupportedVersion); break;
    case HeaderCheck::Valid: break;
  }
  return outcome;
}

}  // namespace korvane
