#include "reading/header_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/format_versions.h"
#include "reading/project_reader.h"
#include "common/texts.h"

namespace korvane {
namespace {

// Why a header could not be read: the system's error when there was one; otherwise the
// file ended before the two numbers, and its kind and size say why. A FIFO or a device
// cannot be read at an offset, and says so with an error that would only puzzle.
std::string ReadFailureCause(const std::string& path, int error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(error != 0 ? error : errno);
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return "not a regular file";
  if (error != 0) return std::strerror(error);
  if (info.st_size == 0) return "empty file";
  return "only " + std::to_string(info.st_size) + (info.st_size == 1 ? " byte" : " bytes");
}

}  // namespace

bool IsAcceptedVersion(std::int32_t version, AcceptedVersions accepted) {
  const FormatVersion* row = FindVersion(version);
  return row != nullptr && (accepted == AcceptedVersions::All || row->by_default);
}

// The signature and the version are read through the same reader as the walk: the file is
// opened without blocking (a FIFO under the project's name is refused at the first read
// instead of hanging the open) and held with a shared lock, so that a project another
// program is writing under a write lock is not read half-written. The file is closed again
// before it returns.
HeaderReport InspectProjectHeader(const std::string& path, AcceptedVersions accepted) {
  HeaderReport report;
  std::int32_t signature = 0;
  try {
    FileReader in(path);
    signature = in.ReadInt32();
    report.version = in.ReadInt32();
  } catch (const WalkFailure& failure) {
    if (failure.kind() == WalkFailureKind::NotOpened) {
      report.cause = failure.error_number() != 0 ? std::strerror(failure.error_number())
                                                 : "locked by another program";
      return report;
    }
    if (failure.kind() != WalkFailureKind::CutShort) throw;
    report.cause = ReadFailureCause(path, failure.error_number());
    return report;
  }
  if (signature != kProjectSignature) {
    report.outcome = HeaderCheck::NotAProject;
    report.cause = "signature " + std::to_string(signature);
  } else if (!IsAcceptedVersion(report.version, accepted)) {
    report.outcome = HeaderCheck::UnsupportedVersion;
    report.cause = "version " + std::to_string(report.version);
  } else {
    report.outcome = HeaderCheck::Valid;
  }
  return report;
}

HeaderReport CheckProjectHeaderReport(WindowOperations& window, const std::string& path,
                                      AcceptedVersions accepted) {
  HeaderReport report = InspectProjectHeader(path, accepted);
  switch (report.outcome) {
    case HeaderCheck::Unreadable: window.SetStatus(texts::kUnreadable); break;
    case HeaderCheck::NotAProject: window.SetStatus(texts::kNotAProject); break;
    case HeaderCheck::UnsupportedVersion: window.SetStatus(texts::kUnsupportedVersion); break;
    case HeaderCheck::Valid: break;
  }
  return report;
}

HeaderCheck CheckProjectHeader(WindowOperations& window, const std::string& path,
                               AcceptedVersions accepted) {
  return CheckProjectHeaderReport(window, path, accepted).outcome;
}

}  // namespace korvane
