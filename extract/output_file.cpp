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
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  // A file that this open creates is new and empty and needs no emptying. Only a file that
  // was there already is truncated, and only once the lock is held, so that a file that
  // another program holds locked stays as it was. (Truncating the new file as well would not
  // change its content, but ext4 and XFS take any truncation to zero as a sign that the file
  // is being replaced and start writing it to disk when it is closed: every item of a run
  // then paid for its own writeback.) If the file vanishes between the two opens, the
  // creation is tried again, a few times at most.
  for (int attempt = 0; attempt < 4; ++attempt) {
    UniqueFd fd(::openat(directory.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
    if (fd) {
      if (!LockExclusive(fd.get())) return file;
      file.fd_ = std::move(fd);
      return file;
    }
    if (errno != EEXIST) return file;
    // O_NONBLOCK keeps a FIFO under the file's name from hanging the open; ftruncate then
    // refuses it.
    fd = UniqueFd(::openat(directory.get(), name.c_str(), kFlags));
    if (!fd) {
      if (errno == ENOENT) continue;
      return file;
    }
    if (!LockExclusive(fd.get()) || ::ftruncate(fd.get(), 0) != 0) return file;
    file.fd_ = std::move(fd);
    return file;
  }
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
