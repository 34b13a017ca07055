#pragma once

#include "header_check.h"

namespace korvane {

// The format versions the window program accepts, set once at start-up (--all-versions)
// before the window exists; the open flow and every run read it.
AcceptedVersions WindowAcceptedVersions();
void SetWindowAcceptedVersions(AcceptedVersions accepted);

}  // namespace korvane
