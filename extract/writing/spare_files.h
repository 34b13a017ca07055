#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/unique_fd.h"

namespace korvane {

// The two steps of making a small file that no one sees, done on a second thread while the
// walk writes and links: a few unnamed files (O_TMPFILE) made ahead in the folder the walk
// writes into, and the descriptors of files already complete and named closed behind it.
// A file made ahead has no name and holds no byte until the walk takes it, and a killed run
// leaves none; what the walk does with a file, and every failure it can meet, is as if it
// had made the file itself. On ext4 the two steps cost about as much as the write and the
// link of a small file, so that the walk's thread is left about half of a file's cost.
//
// A file made ahead takes an inode: the spares are closed here, on the walk's thread, before
// anything else of the run takes one (a folder, a file made another way, a scratch file),
// so that a file system short of inodes fails the same file as a run without them. The
// thread never starts where the descriptor limit is low.
class SpareFiles {
 public:
  SpareFiles();
  // Ends the thread; every spare and every descriptor handed over is closed.
  ~SpareFiles();
  SpareFiles(const SpareFiles&) = delete;
  SpareFiles& operator=(const SpareFiles&) = delete;

  // A new unnamed file of `directory` (read-write, mode 0666 less the umask), made ahead;
  // none when none is ready, or the folder has been removed since (the caller makes its
  // own, and meets what a run without spares meets). Spares are made for the folder of the
  // last call only: a call for another folder closes those of the one before.
  UniqueFd Take(int directory);
  // Closes `fd`, a file complete and named, behind the walk.
  void CloseBehind(UniqueFd fd);
  // Closes every spare, here and now, and makes none until the next Take: before the run
  // takes an inode another way, or a folder's handle may be closed.
  void Release();

  // Spares held at most, and closes gathered before the thread is woken for them.
  static constexpr std::size_t kSpares = 64;
  static constexpr std::size_t kCloseBatch = 32;
  // Descriptors waiting to be closed at most; past it the walk closes its own.
  static constexpr std::size_t kClosesWaiting = 128;

 private:
  void Work();
  bool HasWork() const;  // under the lock

  const bool enabled_;
  std::mutex mutex_;
  std::condition_variable wake_;  // work for the thread, or the end
  std::condition_variable idle_;  // the thread went back under the lock
  std::vector<int> spares_;
  std::vector<int> to_close_;
  int directory_ = -1;  // the folder spares are made for; -1: none
  bool failed_ = false;  // making a spare failed: no more for this folder
  bool busy_ = false;  // the thread works outside the lock
  bool asleep_ = false;
  bool ending_ = false;
  std::thread thread_;  // from the first Take on
};

}  // namespace korvane
