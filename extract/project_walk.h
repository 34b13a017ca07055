#pragma once

#include "header_check.h"
#include "window_operations.h"

namespace korvane {

// How a walk ended. The window is never told; the command line turns it into its exit
// status.
enum class WalkEnd { Completed, CutShort };

// One forward pass over the project file named by EFPath: writes every loading-bar image,
// the loading image, the icon, every sound, sprite subimage and background image into the
// resource folder under EDPath, logging and counting each. Any failure while reading ends
// the walk where it happens; on every path it then fills the progress bar and puts the
// summary on the status line. Only an error from those two final window updates leaves it.
//
// With AcceptedVersions::All the walk reads the version at offset 4 and follows that
// version's layout (the header check has accepted it); otherwise it follows the 600 layout
// without reading the header.
WalkEnd ExtractResources(WindowOperations& window,
                         AcceptedVersions accepted = AcceptedVersions::Gm6Only);

}  // namespace korvane
