/*
 * Finds a version's row or throws, and builds the version list and the file patterns from
 * kFormatVersions, so that a new row reaches them without a change here.
 */
#include "common/format_versions.h"

#include "common/walk_failure.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

const FormatVersion& RequireVersion(std::int32_t version) {
  const FormatVersion* row = FindVersion(version);
  if (row == nullptr) {
    throw WalkFailure(WalkFailureKind::UnknownVersion,
                      "unknown format version " + std::to_string(version));
  }
  return *row;
}

std::string OtherVersionsText() {
  std::string text;
  std::vector<std::string_view> group;
  std::string_view extension;
  const auto end_group = [&] {
    if (group.empty()) return;
    if (!text.empty()) text += ", ";
    for (std::size_t i = 0; i < group.size(); ++i) {
      // With three releases, i = 1 gets a comma and i = 2 gets "and": "5.0, 5.1 and 5.3".
      if (i != 0) text += i + 1 == group.size() ? " and " : ", ";
      text += group[i];
    }
    text += " (.";
    text += extension;
    text += ")";
    group.clear();
  };
  for (const FormatVersion& row : kFormatVersions) {
    if (row.by_default) continue;
    // Only neighbours share a group, so rows of one extension must stay together in the table.
    if (row.extension != extension) end_group();
    extension = row.extension;
    group.push_back(row.release);
  }
  // The loop closes a group only when the extension changes, so the last one would be lost without
  // this call.
  end_group();
  return text;
}

std::string ExtensionPatterns() {
  std::vector<std::string_view> extensions{DefaultVersion().extension};
  for (const FormatVersion& row : kFormatVersions) {
    // Three rows have gmd, but it is added once.
    if (std::find(extensions.begin(), extensions.end(), row.extension) == extensions.end()) {
      extensions.push_back(row.extension);
    }
  }
  std::string patterns;
  for (const std::string_view extension : extensions) {
    if (!patterns.empty()) patterns += ';';
    patterns += "*.";
    patterns += extension;
  }
  return patterns;
}

}  // namespace korvane
