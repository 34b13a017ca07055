#pragma once

#include <QString>

#include <string>

namespace korvane {

// A path as the window shows it, turned into the file system's bytes for the core, and back.
std::string NativePath(const QString& path);
QString DisplayPath(const std::string& native_path);

// Whether the path's attributes can be read and do not mark a directory.
bool IsExistingFile(const std::string& native_path);

}  // namespace korvane
