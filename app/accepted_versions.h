#pragma once

#include "reading/header_check.h"

namespace korvane {

// The format versions the window program accepts, set once at start-up (--all-versions)
// before the window exists; the open flow and every run read it.
AcceptedVersions WindowAcceptedVersions();
void SetWindowAcceptedVersions(AcceptedVersions accepted);

// Whether every run of the window also writes the sections after the backgrounds
// (--everything), set once at start-up like the versions.
bool WindowEverything();
void SetWindowEverything(bool everything);

}  // namespace korvane
