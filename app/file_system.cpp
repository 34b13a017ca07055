#include "file_system.h"

#include <QFile>

#include <sys/stat.h>

namespace korvane {

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool IsExistingFile(const std::string& native_path) {
  struct stat info {};
  return ::stat(native_path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace korvane
