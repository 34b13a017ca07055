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
  // been performed and it is converted. A zlib block read ahead (ZlibFile) waits, besides,
  // until what the jobs in flight hold leaves it room (kAheadHeld): its `room` is set.
  void Submit(std::shared_ptr<ImageJob> job);

  // Writes and logs every image still in conversion, and every operation behind them, in
  // order.
  void Finish() {
    if (!pending_.empty()) Flush(0);
  }
  // Writes the images at the head, and the operations before them, until no zlib block
  // taken over (ImageJob::copied false) is pending.
  void FinishTakenOver();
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
  // Zlib blocks read ahead in flight at most while no image of --png is: more of them keep
  // the inflating worker and the walk apart when items take unequal times, within what
  // they may hold (kAheadHeld).
  static constexpr std::size_t kBlocksInFlight = 8;
  // Jobs in flight at most while images of --png and zlib blocks read ahead are both
  // pending, and the images beyond which kHeldBeyondTwo applies: each holds up to half of
  // kAheadHeld, and two stay within the 16 MiB a run may use beyond its project's bytes.
  static constexpr std::size_t kBesideBlocks = 2;
  // Threads: two convert images (the PNG encoder is the slow part of a --png run); one
  // inflates the blocks read ahead, which keeps pace with the walk's writing and leaves the
  // second core to the window's UI thread, which carries out the run's operations.
  static constexpr int kConversionThreads = 2;
  static constexpr int kReadAheadThreads = 1;
  // Window operations queued behind them at most, before the walk waits for the head.
  static constexpr std::size_t kPendingEntries = 4096;

  // What the zlib blocks read ahead hold at most: their copies and the rooms their content
  // may take, two blocks of a mebibyte and two rooms of half kInflatedInMemory. With the
  // walk's own memory that stays within the 16 MiB a run may use beyond its project's
  // bytes. A block of at most a mebibyte is copied and has a room of kInflatedAhead; a
  // larger one is taken over without a copy and has the room of kInflatedInMemory, and a
  // block beside it the room that is left, kLeastRoom at least. An image of --png is
  // counted as holding what a block beside it would.
  static constexpr std::size_t kAheadHeld = std::size_t{10} << 20;
  static constexpr std::size_t kInflatedAhead = kInflatedInMemory / 2;
  static constexpr std::size_t kLeastRoom = 256 << 10;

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
  // Writes the images at the head until `job`, a zlib block read ahead, has its room.
  void MakeRoom(ImageJob& job);
  void Perform(Pending& entry);
  // Performs the entries at the head of the queue that are ready; waits for the image at
  // the head while more than `images` images, or too many entries, are pending.
  // With `adding`, the block of an image about to be handed over: waits also while
  // kBesideBlocks images or more are pending and what they hold and it come to more than
  // kHeldBeyondTwo.
  void Flush(std::size_t images, std::optional<std::size_t> adding = std::nullopt);
  // Jobs that may be pending: zlib blocks alone, kBlocksInFlight; images of --png alone,
  // kImagesInFlight; both kinds, kBesideBlocks.
  std::size_t InFlight() const {
    if (pending_images_ == pending_blocks_) return kBlocksInFlight;
    return pending_blocks_ > 0 ? kBesideBlocks : kImagesInFlight;
  }
  // What the pending jobs hold: a converted one what it holds, any other its charge.
  std::size_t HeldByImages();

  RunLog& log_;
  ImageWriter& images_;
  const std::atomic<bool>* stop_;
  std::unique_ptr<ConversionWorkers> workers_;  // from the first image on
  std::deque<Pending> pending_;
  std::size_t pending_images_ = 0;  // ImageJobs of either kind
  std::size_t pending_blocks_ = 0;  // of them, zlib blocks read ahead
  std::size_t held_ = 0;            // what the images pending hold (ImageJob::held)
  bool failed_ = false;
};

}  // namespace korvane
