#include "file_locks.h"

#include <fcntl.h>

namespace korvane {
namespace {

bool Lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool LockShared(int fd) { return Lock(fd, F_RDLCK); }
bool LockExclusive(int fd) { return Lock(fd, F_WRLCK); }

}  // namespace korvane
