#pragma once

#include <QString>

class QWidget;

namespace korvane {

class FolderBrowser;
struct TopLevelFolder;

// What assistive technology (a screen reader, for one) says about the window's controls:
// a Polish name saying what each one is for and, where it helps, a description. The
// controls are found by their object names, so a control may change its class without
// losing its name. The status line `Log` is named "Komunikat" followed by the message it
// shows, and the progress bar `PBar` gives its position as a percentage, as its value.
void NameWindowControls(QWidget& window);

// The same for the folder browser: its tree, its buttons and the browser itself.
void NameFolderBrowserControls(FolderBrowser& browser);

// What a top-level entry of the folder tree is: the home folder, a removable volume, the root.
QString TopLevelFolderDescription(const TopLevelFolder& folder);

}  // namespace korvane
