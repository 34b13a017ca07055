#pragma once

#include <string>

#include "window_operations.h"

namespace korvane {

enum class HeaderCheck { Unreadable, NotAProject, UnsupportedVersion, Valid };

inline constexpr std::int32_t kProjectSignature = 1234321;
inline constexpr std::int32_t kProjectVersion = 600;

// Reads the first 8 bytes of the project file and tests signature, then version. Each
// failure puts its text on the status line; a valid header changes nothing in the window.
// The file is closed again before it returns.
HeaderCheck CheckProjectHeader(WindowOperations& window, const std::string& path);

// The same test without the window: the outcome only.
HeaderCheck ReadProjectHeader(const std::string& path);

}  // namespace korvane
