#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "writing/image_job.h"

namespace korvane {

// A few threads that convert images (ImageJob::Convert) while the walk reads on. Jobs are
// taken in the order they were handed in; the walk's thread waits for each in that order,
// so what it writes and logs keeps the order of the items.
class ConversionWorkers {
 public:
  explicit ConversionWorkers(int threads);
  // Drops the jobs not yet begun and waits for those being converted.
  ~ConversionWorkers();
  ConversionWorkers(const ConversionWorkers&) = delete;
  ConversionWorkers& operator=(const ConversionWorkers&) = delete;

  // Starts more threads, up to `threads` in all (a thread that cannot be started is not
  // waited for: those running take the jobs).
  void AtLeast(int threads) noexcept;

  void Submit(std::shared_ptr<ImageJob> job);
  bool Done(const ImageJob& job);
  void Wait(const ImageJob& job);
  // Forgets the jobs not yet begun; those being converted finish and are let go.
  void DropWaiting();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable work_;  // a job was handed in, or the workers are to end
  std::condition_variable done_;  // a job was finished
  std::deque<std::shared_ptr<ImageJob>> waiting_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace korvane
