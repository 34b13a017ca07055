#pragma once

#include <QString>

#include <string>

namespace korvane {

// A path as the window shows it, turned into the file system's bytes for the core.
std::string NativePath(const QString& path);

// Whether the path's attributes can be read and do not mark a directory.
bool IsExistingFile(const std::string& native_path);

}  // namespace korvane
