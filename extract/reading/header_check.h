#pragma once

#include <cstdint>
#include <string>

#include "common/format_versions.h"
#include "common/window_operations.h"

namespace korvane {

enum class HeaderCheck { Unreadable, NotAProject, UnsupportedVersion, Valid };

inline constexpr std::int32_t kProjectSignature = 1234321;
inline constexpr std::int32_t kProjectVersion = 600;
static_assert(DefaultVersion().version == kProjectVersion && DefaultVersion().by_default);

// Which format versions a run accepts: only 600 (the default), or every version with a
// row in kFormatVersions (behind the --all-versions option).
enum class AcceptedVersions { Gm6Only, All };

// Whether `version` is accepted.
bool IsAcceptedVersion(std::int32_t version, AcceptedVersions accepted);

// Reads the first 8 bytes of the project file and tests signature, then version. Each
// failure puts its text on the status line; a valid header changes nothing in the window.
// The file is closed again before it returns.
HeaderCheck CheckProjectHeader(WindowOperations& window, const std::string& path,
                               AcceptedVersions accepted = AcceptedVersions::Gm6Only);

// What the header check found, for a front end that says more than the status text.
struct HeaderReport {
  HeaderCheck outcome = HeaderCheck::Unreadable;
  std::int32_t version = 0;  // the version read, when the outcome is UnsupportedVersion
  // Why the file was refused, in plain English: the system's message for an error ("No
  // such file or directory", "Is a directory"), "not a regular file", "empty file", "only
  // 7 bytes", "locked by another program", "signature 1684234849", "version 800".
  // Empty for a valid header.
  std::string cause;
};

HeaderReport InspectProjectHeader(const std::string& path,
                                  AcceptedVersions accepted = AcceptedVersions::Gm6Only);

// CheckProjectHeader with the report: the window is told exactly the same.
HeaderReport CheckProjectHeaderReport(WindowOperations& window, const std::string& path,
                                      AcceptedVersions accepted = AcceptedVersions::Gm6Only);

}  // namespace korvane
