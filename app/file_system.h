#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace korvane {

// A path as the window shows it, turned into the file system's bytes for the core, and back.
std::string NativePath(const QString& path);
QString DisplayPath(const std::string& native_path);

// The local path of the first address in a text/uri-list, as bytes: "file:///a%FFb" gives
// "/a\xFFb". Empty when the first address is not a local file: address.
std::string LocalPathOfFileUrl(const QByteArray& uri_list);

// Whether the path's attributes can be read and do not mark a directory.
bool IsExistingFile(const std::string& native_path);

}  // namespace korvane
