#pragma once

// The window's own texts; the texts that a run shows are in the core's texts.h.

namespace korvane::texts {

inline constexpr char kCaptionPrefix[] = "Korvane 1.1 || ";
inline constexpr char kInitialProjectPath[] = "Projekt GM6";
inline constexpr char kInitialOutputFolderPath[] = "Ścieżka, do której zostaną wyciągnięte pliki";

// The open dialog: its title, and its one filter as a description and a pattern joined by '|'.
inline constexpr char kOpenDialogTitle[] = "Wybierz plik projektu ( GM6 )";
inline constexpr char kOpenDialogFilter[] = "Projekt GM6|*.gm6";
// The same under --all-versions: every extension of the format's versions.
inline constexpr char kOpenDialogFilterAllVersions[] = "Projekty|*.gm6;*.gmd;*.gmk;*.gm81";

// The folder dialog's prompt, shown above its folder tree.
inline constexpr char kFolderPrompt[] =
    "Wybierz folder, do którego mają być zapisane wyciągnięte zasoby:";

// The message of an error that carries none of its own.
inline constexpr char kUnknownError[] = "nieznany wyjątek";

}  // namespace korvane::texts
