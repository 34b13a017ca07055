#pragma once

#include <QIcon>

namespace korvane {

// The program icon at 16, 24, 32 and 48 pixels: the title bar's and the task bar's.
QIcon ProgramIcon();

// Makes the window's fonts available: the Tahoma-metric faces of Debian's fonts-wine,
// which live outside fontconfig's folders, and fallbacks of close metrics for Tahoma and
// for the log's fixed-pitch Courier where those are missing. Call once, after the
// application object exists and before the window is made.
void InstallWindowFonts();

}  // namespace korvane
