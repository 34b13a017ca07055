#pragma once

#include <string>

#include "common/format_versions.h"
#include "reading/header_check.h"
#include "version.h"

// The window's texts that its code sets: the caption and the texts of the two dialogs. The
// controls' initial texts (the buttons, the path boxes' hints, the status line) are in the
// form description main_window.ui; the texts that a run shows are in the core's texts.h.

namespace korvane::texts {

// The caption: the program and its major and minor version, then the credit, followed by
// the project's web address in parentheses only when the build was given a real one.
inline constexpr char kCaptionPrefix[] = "Korvane " KORVANE_VERSION_SHORT " || ";
inline constexpr char kCaption[] =
    "Korvane " KORVANE_VERSION_SHORT " || zespół Korvane" KORVANE_CAPTION_ADDRESS;

// The open dialog: its title, and its one filter as a description and patterns joined by
// '|': "Projekt GM6|*.gm6" (the default version's extension), or under --all-versions
// "Projekty|*.gm6;*.gmd;*.gmk;*.gm81" (every extension in kFormatVersions).
inline constexpr char kOpenDialogTitle[] = "Wybierz plik projektu ( GM6 )";
inline constexpr char kOpenDialogFilterName[] = "Projekt GM6";
inline constexpr char kOpenDialogFilterNameAllVersions[] = "Projekty";
inline std::string OpenDialogFilter(AcceptedVersions accepted) {
  return accepted == AcceptedVersions::All
             ? std::string(kOpenDialogFilterNameAllVersions) + "|" + ExtensionPatterns()
             : std::string(kOpenDialogFilterName) + "|*." + std::string(DefaultVersion().extension);
}

// The folder dialog's prompt, shown above its folder tree.
inline constexpr char kFolderPrompt[] =
    "Wybierz folder, do którego mają być zapisane wyciągnięte zasoby:";

}  // namespace korvane::texts
