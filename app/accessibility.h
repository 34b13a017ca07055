#pragma once

#include <QString>

#include "top_level_folder.h"

class QDialogButtonBox;
class QWidget;

namespace korvane {

// What assistive technology (a screen reader, for one) says about the window's controls:
// a Polish name saying what each one is for and, where it helps, a description. The
// controls are found by their object names, so a control may change its class without
// losing its name. The status line `Log` is named "Komunikat" followed by the message it
// shows, and the progress bar `PBar` gives its position as a percentage, as its value.
void NameWindowControls(QWidget& window);

// The same for the folder browser: the browser itself (described by the prompt above its
// tree), its tree and its buttons.
void NameFolderBrowserControls(QWidget& browser, const QString& prompt, QWidget* tree,
                               QDialogButtonBox* buttons);

// What a top-level entry of the folder tree is: the home folder, a removable volume, the root.
QString TopLevelFolderDescription(const TopLevelFolder& folder);

}  // namespace korvane
