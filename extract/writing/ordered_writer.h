#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "writing/conversion_workers.h"
#include "writing/image_job.h"
#include "writing/run_log.h"

namespace korvane {

// The order of a --png walk's window operations. Images are converted on worker threads
// while the walk reads on; their files are still written, logged and counted on the walk's
// thread, one after the other in the items' order, and every window operation that comes
// after an image still in conversion (a heading, a line, the bar) waits behind it: the
// window sees exactly the operations of a run without threads, in the same order. No
// thread is started before the first image.
class OrderedWriter {
 public:
  // Writes, logs and counts a converted image, on the walk's thread.
  class ImageWriter {
   public:
    virtual void WriteImage(ImageJob& job) = 0;

   protected:
    ~ImageWriter() = default;
  };

  // `stop`, when given, is looked at before a queued bar position is shown, where a run
  // without threads looks at it between items.
  OrderedWriter(RunLog& log, ImageWriter& images, const std::atomic<bool>* stop = nullptr)
      : log_(log), images_(images), stop_(stop) {}

  // Performed now, or queued behind the images in conversion.
  void Heading(const std::string& text);
  void Line(const std::string& text);
  void Progress(std::int32_t position);

  // Hands an image over for conversion; it is written when every operation before it has
  // been performed and it is converted.
  void Submit(std::shared_ptr<ImageJob> job);

  // Writes and logs every image still in conversion, and every operation behind them, in
  // order.
  void Finish() {
    if (!pending_.empty()) Flush(0);
  }
  // Lets every image still in conversion go unwritten and unlogged, with the operations
  // behind them.
  void Drop();

  bool has_pending() const { return !pending_.empty(); }
  // Whether a failure came from performing what was queued (then nothing more is to be
  // written).
  bool failed() const { return failed_; }

  // Images in conversion at most: enough to keep both workers busy while the walk writes
  // the one at the head and reads the next (with two, a worker waited for the walk after
  // nearly every image), few enough to bound the memory they hold.
  static constexpr std::size_t kImagesInFlight = 4;
  // Beyond two images, one more is handed over only while what the images pending hold
  // (each its stored block until converted, then its file or its block) and its own block
  // come to at most this: images as large as are converted in memory are two in flight at
  // most, as they always were, so that a run costs no more memory than before.
  static constexpr std::size_t kHeldBeyondTwo = std::size_t{3} << 20;
  // Blocks inflated ahead (ImageJob::Source::ZlibFile) in flight at most, counted with the
  // images beside them: each holds up to half of kInflatedInMemory, and two stay within
  // the 16 MiB a run may use beyond its project's bytes.
  static constexpr std::size_t kBlocksInFlight = 2;
  // Threads: two convert images (the PNG encoder is the slow part of a --png run); one
  // inflates the blocks read ahead, which keeps pace with the walk's writing and leaves the
  // second core to the window's UI thread, which carries out the run's operations.
  static constexpr int kConversionThreads = 2;
  static constexpr int kReadAheadThreads = 1;
  // Window operations queued behind them at most, before the walk waits for the head.
  static constexpr std::size_t kPendingEntries = 4096;

 private:
  struct Pending {
    enum class Kind { Image, Heading, Line, Progress };
    Kind kind;
    std::shared_ptr<ImageJob> job;  // Image
    std::string text;               // Heading, Line
    std::int32_t position = 0;      // Progress: the bar's value
    std::size_t charge = 0;         // Image: its stored block's bytes, as handed over
  };

  void Emit(Pending entry);
  void Perform(Pending& entry);
  // Performs the entries at the head of the queue that are ready; waits for the image at
  // the head while more than `images` images, or too many entries, are pending.
  // With `adding`, the block of an image about to be handed over: waits also while
  // kBlocksInFlight images or more are pending and what they hold and it come to more than
  // kHeldBeyondTwo.
  void Flush(std::size_t images, std::optional<std::size_t> adding = std::nullopt);
  // The images that may be pending: fewer while a block inflated ahead is.
  std::size_t InFlight() const { return pending_blocks_ > 0 ? kBlocksInFlight : kImagesInFlight; }
  // What the pending images hold: a converted one what it holds, any other its charge.
  std::size_t Held();

  RunLog& log_;
  ImageWriter& images_;
  const std::atomic<bool>* stop_;
  std::unique_ptr<ConversionWorkers> workers_;  // from the first image on
  std::deque<Pending> pending_;
  std::size_t pending_images_ = 0;  // ImageJobs of either kind
  std::size_t pending_blocks_ = 0;  // of them, blocks inflated ahead
  bool failed_ = false;
};

}  // namespace korvane
