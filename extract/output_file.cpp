#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_locks.h"

namespace korvane {
namespace {

// Opens the folder that holds an output file: the item's subfolder and the resource folder
// above it, each without following a symbolic link, the subfolder relative to the resource
// folder already opened. A link standing at either level, planted before the run or swapped
// in during it, therefore cannot send the file outside the resource folder. What lies above
// the resource folder is the user's output folder and is followed as given.
UniqueFd OpenHoldingFolder(const std::string& folder) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == folder.size()) {
    return UniqueFd(::open(folder.c_str(), kFlags));
  }
  const UniqueFd above(::open(folder.substr(0, slash).c_str(), kFlags));
  if (!above) return UniqueFd();
  return UniqueFd(::openat(above.get(), folder.c_str() + slash + 1, kFlags));
}

}  // namespace

OutputFile OutputFile::Create(const std::string& path) {
  OutputFile file;
  const std::size_t slash = path.rfind('/');
  // No trailing slash on the folder: with one, the open would follow a link after all.
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0                ? "/"
                                                         : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

  // The folders refuse a link standing in place of the item's subfolder or the resource
  // folder; O_NOFOLLOW on the file refuses a link standing in place of the file.
  const UniqueFd directory = OpenHoldingFolder(folder);
  if (!directory) return file;
  UniqueFd fd(::openat(directory.get(), name.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd) return file;
  // The file is emptied only once the lock is held, so a file that another program holds
  // locked stays as it was. O_NONBLOCK keeps a FIFO under the file's name from hanging the
  // open; ftruncate then refuses it.
  if (!LockExclusive(fd.get()) || ::ftruncate(fd.get(), 0) != 0) return file;
  file.fd_ = std::move(fd);
  return file;
}

bool OutputFile::Write(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd_.get(), data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace korvane
