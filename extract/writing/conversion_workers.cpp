#include "writing/conversion_workers.h"

#include <utility>

namespace korvane {

ConversionWorkers::ConversionWorkers(int threads) {
  threads_.reserve(static_cast<std::size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // A thread that could not be started: those that were are ended before the failure
    // leaves, so none of them outlives this object.
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    throw;
  }
}

void ConversionWorkers::AtLeast(int threads) noexcept {
  // Threads are added only on the walk's thread, which alone calls this: no lock needed for
  // threads_ itself; the new threads take jobs under the lock as the others do.
  while (threads_.size() < static_cast<std::size_t>(threads)) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (...) {
      return;
    }
  }
}

ConversionWorkers::~ConversionWorkers() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    waiting_.clear();
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ConversionWorkers::Submit(std::shared_ptr<ImageJob> job) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(job));
  }
  work_.notify_one();
}

bool ConversionWorkers::Done(const ImageJob& job) {
  const std::lock_guard lock(mutex_);
  return job.done;
}

void ConversionWorkers::Wait(const ImageJob& job) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return job.done; });
}

void ConversionWorkers::DropWaiting() {
  const std::lock_guard lock(mutex_);
  waiting_.clear();
}

void ConversionWorkers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // ending, and nothing left to do
    std::shared_ptr<ImageJob> job = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    job->Convert();
    lock.lock();
    job->done = true;
    done_.notify_all();
  }
}

}  // namespace korvane
