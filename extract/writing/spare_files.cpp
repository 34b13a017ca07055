#include "writing/spare_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace korvane {
namespace {

// Spares and waiting closes take at most this many descriptors beside the run's own few.
constexpr rlim_t kDescriptorsNeeded = 1024;

bool DescriptorsToSpare() {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= kDescriptorsNeeded;
}

void CloseAll(std::vector<int>& fds) {
  for (const int fd : fds) ::close(fd);
  fds.clear();
}

}  // namespace

SpareFiles::SpareFiles() : enabled_(DescriptorsToSpare()) {}

SpareFiles::~SpareFiles() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  CloseAll(spares_);
  CloseAll(to_close_);
}

UniqueFd SpareFiles::Take(int directory) {
  if (!enabled_) return {};
  std::unique_lock lock(mutex_);
  if (directory != directory_) {
    lock.unlock();
    Release();
    lock.lock();
    directory_ = directory;
    failed_ = false;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        directory_ = -1;  // no second thread: the walk makes its own files
        return {};
      }
    }
    wake_.notify_one();
    return {};  // the first is made here, while the thread makes the next ones
  }
  if (spares_.empty()) return {};
  UniqueFd fd(spares_.back());
  spares_.pop_back();
  if (asleep_ && spares_.size() <= kSpares / 2) wake_.notify_one();
  lock.unlock();
  // A folder removed since its spares were made takes no file: a file made now would be
  // refused there, and the caller meets that as a run without spares does.
  struct stat info {};
  if (::fstat(directory, &info) != 0 || info.st_nlink == 0) {
    fd.Reset();
    Release();
  }
  return fd;
}

void SpareFiles::CloseBehind(UniqueFd fd) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() || to_close_.size() >= kClosesWaiting) {
    lock.unlock();
    fd.Reset();
    return;
  }
  to_close_.push_back(fd.Release());
  if (asleep_ && to_close_.size() >= kCloseBatch) wake_.notify_one();
}

void SpareFiles::Release() {
  std::vector<int> spares;
  {
    std::unique_lock lock(mutex_);
    directory_ = -1;
    idle_.wait(lock, [this] { return !busy_; });
    spares.swap(spares_);
  }
  CloseAll(spares);
}

bool SpareFiles::HasWork() const {
  return ending_ || !to_close_.empty() ||
         (directory_ >= 0 && !failed_ && spares_.size() < kSpares);
}

void SpareFiles::Work() {
  std::vector<int> closing;
  std::vector<int> made;
  std::unique_lock lock(mutex_);
  for (;;) {
    asleep_ = true;
    wake_.wait(lock, [this] { return HasWork(); });
    asleep_ = false;
    if (ending_) return;
    closing.swap(to_close_);
    const int directory = directory_;
    const std::size_t wanted = directory < 0 || failed_ ? 0 : kSpares - spares_.size();
    busy_ = true;
    lock.unlock();
    CloseAll(closing);
    bool failed = false;
    for (std::size_t i = 0; i < wanted; ++i) {
      const int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0) {
        failed = true;  // whatever the cause, the walk meets it itself
        break;
      }
      made.push_back(fd);
    }
    lock.lock();
    if (directory == directory_) {
      spares_.insert(spares_.begin(), made.begin(), made.end());
      made.clear();
      failed_ = failed_ || failed;
    } else if (!made.empty()) {
      // Made for a folder released meanwhile, whose Release waits for these too: closed
      // before the thread is seen idle.
      lock.unlock();
      CloseAll(made);
      lock.lock();
    }
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace korvane
