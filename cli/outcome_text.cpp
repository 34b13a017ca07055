#include "outcome_text.h"

#include <cstring>

#include "reading/header_check.h"

namespace korvane::cli {

std::string OutputErrorText(int error) {
  return std::string("standard output: write error (") + std::strerror(error) + ")";
}

std::string HeaderCause(const HeaderReport& header, bool all_versions) {
  if (header.outcome == HeaderCheck::UnsupportedVersion && !all_versions &&
      IsAcceptedVersion(header.version, AcceptedVersions::All)) {
    return header.cause + "; see --all-versions";
  }
  return header.cause;
}

}  // namespace korvane::cli
