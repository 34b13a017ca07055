#pragma once

// Every format version Korvane reads, one row each. A version is read when, and only when,
// it has a row here: the header check, the walk and the section readers take the layout
// and every difference between the versions of one layout from the row, the manifest the
// names' encoding, the window its file filter and the help texts their list of versions;
// the package's type file and its check are compared with it by a test. 520 has a layout
// of its own that is not known, so it has no row.

#include <cstdint>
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

  // What the game settings store, where the walks of layouts 5 and 6 differ by version.
  // The key options: F4, F1, Esc, F5; 701 and 8.x add F9 and close = Esc.
  std::int32_t setting_keys;
  // 5.x: the ints after the keys whose meaning is not known (3 in 500 and 510, 4 in 530).
  std::int32_t unnamed_setting_ints;
  // The loading image's options after it: partly transparent, alpha, scale bar (not 500).
  bool loading_options;
  // The game's version as a string (701, 8.x); before, an int.
  bool game_version_text;
  // The constants: 5.3 and later (8.x in a section of their own after the triggers).
  bool constants;
  // 4 version numbers and company, product, copyright, description (701, 8.x); 600 stores
  // its included files in their place.
  bool version_information;

  // What the sections after the backgrounds store, where a layout's versions differ.
  // 5.x: the data file entries are laid out as known from real files (5.3); those of 5.0 and
  // 5.1 are refused.
  bool data_files_known;
  // The include files and extension packages sections after the last ids (701, 8.x).
  bool include_files_and_packages;
  std::int32_t room_order_version;  // 500 (5.x), 540 (600), 700 (701, 8.x)
  // The resource tree's roots: 11, and from 7.0 the extension packages' root as a twelfth.
  std::int32_t tree_roots;
  // Some 6.x files close the tree with that twelfth root too; nothing before it says so.
  bool tree_twelfth_if_more;
};

inline constexpr FormatVersion kFormatVersions[] = {
    {.version = 500, .release = "5.0", .layout = Layout::Layout5, .encoded = false,
     .names = NameEncoding::Cp1250, .extension = "gmd", .mime_type = "application/x-gmd-project",
     .by_default = false,
     .setting_keys = 4, .unnamed_setting_ints = 3, .loading_options = false,
     .game_version_text = false, .constants = false, .version_information = false,
     .data_files_known = false, .include_files_and_packages = false, .room_order_version = 500,
     .tree_roots = 11, .tree_twelfth_if_more = false},
    {.version = 510, .release = "5.1", .layout = Layout::Layout5, .encoded = false,
     .names = NameEncoding::Cp1250, .extension = "gmd", .mime_type = "application/x-gmd-project",
     .by_default = false,
     .setting_keys = 4, .unnamed_setting_ints = 3, .loading_options = true,
     .game_version_text = false, .constants = false, .version_information = false,
     .data_files_known = false, .include_files_and_packages = false, .room_order_version = 500,
     .tree_roots = 11, .tree_twelfth_if_more = false},
    {.version = 530, .release = "5.3", .layout = Layout::Layout5, .encoded = false,
     .names = NameEncoding::Cp1250, .extension = "gmd", .mime_type = "application/x-gmd-project",
     .by_default = false,
     .setting_keys = 4, .unnamed_setting_ints = 4, .loading_options = true,
     .game_version_text = false, .constants = true, .version_information = false,
     .data_files_known = true, .include_files_and_packages = false, .room_order_version = 500,
     .tree_roots = 11, .tree_twelfth_if_more = false},
    {.version = 600, .release = "6.x", .layout = Layout::Layout6, .encoded = false,
     .names = NameEncoding::Cp1250, .extension = "gm6", .mime_type = "application/x-gm6-project",
     .by_default = true,
     .setting_keys = 4, .unnamed_setting_ints = 0, .loading_options = true,
     .game_version_text = false, .constants = true, .version_information = false,
     .data_files_known = false, .include_files_and_packages = false, .room_order_version = 540,
     .tree_roots = 11, .tree_twelfth_if_more = true},
    {.version = 701, .release = "7.0", .layout = Layout::Layout6, .encoded = true,
     .names = NameEncoding::Cp1250, .extension = "gmk", .mime_type = "application/x-gmk-project",
     .by_default = false,
     .setting_keys = 6, .unnamed_setting_ints = 0, .loading_options = true,
     .game_version_text = true, .constants = true, .version_information = true,
     .data_files_known = false, .include_files_and_packages = true, .room_order_version = 700,
     .tree_roots = 12, .tree_twelfth_if_more = false},
    {.version = 800, .release = "8.0", .layout = Layout::Layout8, .encoded = false,
     .names = NameEncoding::Cp1250, .extension = "gmk", .mime_type = "application/x-gmk-project",
     .by_default = false,
     .setting_keys = 6, .unnamed_setting_ints = 0, .loading_options = true,
     .game_version_text = true, .constants = true, .version_information = true,
     .data_files_known = false, .include_files_and_packages = true, .room_order_version = 700,
     .tree_roots = 12, .tree_twelfth_if_more = false},
    {.version = 810, .release = "8.1", .layout = Layout::Layout8, .encoded = false,
     .names = NameEncoding::Utf8, .extension = "gm81", .mime_type = "application/x-gm81-project",
     .by_default = false,
     .setting_keys = 6, .unnamed_setting_ints = 0, .loading_options = true,
     .game_version_text = true, .constants = true, .version_information = true,
     .data_files_known = false, .include_files_and_packages = true, .room_order_version = 700,
     .tree_roots = 12, .tree_twelfth_if_more = false},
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
