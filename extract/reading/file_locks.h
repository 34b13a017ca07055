#pragma once

namespace korvane {

// Advisory locks by which Korvane keeps from reading a project that another program is
// writing, and from being written into while it writes a file itself. They are
// open-file-description locks: they belong to the open file, not to the process, so
// they behave the same on any thread and are released when the descriptor is closed.

// A shared lock over the whole file, of both kinds that programs take on Linux: an
// fcntl(2) read lock and a flock(2) shared lock. Other programs may still read and take
// shared locks, but a program that holds a write lock or an exclusive flock is refused,
// and so is one that asks for either while this lock is held. Fails while another program
// holds a write lock or an exclusive flock.
bool LockShared(int fd);

// An exclusive fcntl(2) lock over the whole file, taken while an output file is written.
bool LockExclusive(int fd);

}  // namespace korvane
