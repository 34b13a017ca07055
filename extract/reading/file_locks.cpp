#include "reading/file_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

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

// flock(2) locks are a second, independent kind on Linux: a program that holds an exclusive
// flock does not hinder an fcntl lock, so each kind is taken. Like the fcntl lock, it
// belongs to the open file and goes with the descriptor. Only a lock held by another
// program refuses the file; a file system that keeps no flock locks at all does not.
bool FlockShared(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

}  // namespace

bool LockShared(int fd) { return Lock(fd, F_RDLCK) && FlockShared(fd); }
bool LockExclusive(int fd) { return Lock(fd, F_WRLCK); }

}  // namespace korvane
