#pragma once

#include <string>
#include <string_view>

#include "run/run_options.h"
#include "common/walk_report.h"
#include "common/window_operations.h"

namespace korvane {

// One forward pass over the project file named by EFPath: writes every loading-bar image,
// the loading image, the icon, every sound, sprite subimage and background image into the
// resource folder under EDPath, logging and counting each. Any failure while reading ends
// the walk where it happens; one that lies in the project file adds a line saying so. On
// every path it then fills the progress bar and puts the summary on the status line, with
// ", przerwano" when the walk did not reach its end. Only an error from the window
// operations that end the walk leaves it. What the options add beyond the items (the
// manifest, --everything's sections, pictures, motion and gallery) are the stages that
// run_outputs.h composes; with RunOptions::manifest manifest.json is written into the
// resource folder before the progress bar is filled and the summary given, however the
// walk ended.
WalkReport ExtractResources(WindowOperations& window, const RunOptions& options = {});

// The resource folder a run writes into: OUTPUT_FOLDER/NAME_(zasoby), NAME being what
// follows the last '/' of the project's path, byte for byte.
std::string ResourceFolderOf(std::string_view output_folder, std::string_view project);

}  // namespace korvane
