#pragma once

namespace korvane {

// Advisory locks that stand in for the read-sharing rules of the original platform. They
// are open-file-description locks: they belong to the open file, not to the process, so
// they behave the same on any thread and are released when the descriptor is closed.

// A shared lock over the whole file: other programs may still read and take shared locks,
// but a program that holds (or later asks for) a write lock is refused. Fails while
// another program holds a write lock.
bool LockShared(int fd);

// An exclusive lock over the whole file, taken while an output file is written.
bool LockExclusive(int fd);

}  // namespace korvane
