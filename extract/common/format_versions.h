#pragma once

// Every format version Korvane reads, one row each. A version is read when, and only when,
// it has a row here: the header check, the walk and the section readers take the layout
// from the row, the manifest the names' encoding, the window its file filter and the help
// texts their list of versions; the package's type file and its check are compared with it
// by a test. 520 has a layout of its own that is not known, so it has no row.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

// How the file between the header and the sections after the backgrounds is laid out.
enum class Layout {
  Layout5,  // 500, 510, 530: loose fields, images in slots, sounds with a kind
  Layout6,  // 600, 701: loose fields, images in slots
  Layout8,  // 800, 810: settings and entries in compressed blocks
};

// How names and texts in the file are encoded.
enum class NameEncoding {
  Cp1250,  // versions before 8.1: the Windows code page of the Central European editions
  Utf8,    // 8.1
};

struct FormatVersion {
  std::int32_t version;
  std::string_view release;  // as the help texts name it: "5.3", "8.1"
  Layout layout;
  // Read through the decoding layer from the game id's second byte on (701).
  bool encoded;
  NameEncoding names;
  std::string_view extension;  // the file name's extension, without the dot
  std::string_view mime_type;  // the type packaging/korvane-mime.xml gives such a file
  bool by_default;             // accepted without --all-versions
};

inline constexpr FormatVersion kFormatVersions[] = {
    {500, "5.0", Layout::Layout5, false, NameEncoding::Cp1250, "gmd", "application/x-gmd-project", false},
    {510, "5.1", Layout::Layout5, false, NameEncoding::Cp1250, "gmd", "application/x-gmd-project", false},
    {530, "5.3", Layout::Layout5, false, NameEncoding::Cp1250, "gmd", "application/x-gmd-project", false},
    {600, "6.x", Layout::Layout6, false, NameEncoding::Cp1250, "gm6", "application/x-gm6-project", true},
    {701, "7.0", Layout::Layout6, true, NameEncoding::Cp1250, "gmk", "application/x-gmk-project", false},
    {800, "8.0", Layout::Layout8, false, NameEncoding::Cp1250, "gmk", "application/x-gmk-project", false},
    {810, "8.1", Layout::Layout8, false, NameEncoding::Utf8, "gm81", "application/x-gm81-project", false},
};

// The row of `version`, or nullptr when it has none.
constexpr const FormatVersion* FindVersion(std::int32_t version) {
  for (const FormatVersion& row : kFormatVersions) {
    if (row.version == version) return &row;
  }
  return nullptr;
}

// The row read without --all-versions.
constexpr const FormatVersion& DefaultVersion() {
  for (const FormatVersion& row : kFormatVersions) {
    if (row.by_default) return row;
  }
  return kFormatVersions[0];
}

// `version`'s row. A version without a row reached a reader that picks a layout: the header
// check refuses such a version first, so this only happens when the file changed after it,
// and the reader refuses it too, with a WalkFailure (UnknownVersion), having read nothing
// after the version, and never guesses a layout.
const FormatVersion& RequireVersion(std::int32_t version);

// The other versions as the help texts list them, grouped by extension in table order:
// "5.0, 5.1 and 5.3 (.gmd), 7.0 and 8.0 (.gmk), 8.1 (.gm81)".
std::string OtherVersionsText();

// Every extension as a file dialog's patterns, the default version's first:
// "*.gm6;*.gmd;*.gmk;*.gm81".
std::string ExtensionPatterns();

}  // namespace korvane
