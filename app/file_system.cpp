/*
 * Converts paths between Qt strings and the file system's bytes, takes a local path from a URI
 * list, and tests for an existing non-directory.
 */
#include "file_system.h"

#include <QFile>

#include <sys/stat.h>

namespace korvane {

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString DisplayPath(const std::string& native_path) {
  return QFile::decodeName(QByteArray::fromStdString(native_path));
}

std::string LocalPathOfFileUrl(const QByteArray& uri_list) {
  for (QByteArray line : uri_list.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;  // comments are allowed in the list
    if (!line.startsWith("file://")) return {};
    line = line.mid(7);
    // The host part: empty or "localhost" for a local file.
    const qsizetype slash = line.indexOf('/');
    if (slash < 0) return {};
    const QByteArray host = line.left(slash);
    if (!host.isEmpty() && host != "localhost") return {};
    return QByteArray::fromPercentEncoding(line.mid(slash)).toStdString();
  }
  return {};
}

bool IsExistingFile(const std::string& native_path) {
  struct stat info {};
  // stat follows links, so a link to a directory gives false.
  return ::stat(native_path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace korvane
