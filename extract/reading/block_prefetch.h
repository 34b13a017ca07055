#pragma once

// The next compressed block of a version-8 section, read and inflated on a second thread
// while the walk reads and writes the block before it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace korvane {

class ProjectReader;

// A block inflated whole: `size` bytes of `data` are what its zlib stream inflates to, and
// the stream takes `consumed` of the block's `length` stored bytes (zlib stops at its end).
struct PrefetchedBlock {
  std::int64_t offset = -1;  // of the block's first stored byte, past its length
  std::int32_t length = 0;
  std::size_t size = 0;
  std::size_t consumed = 0;
  std::unique_ptr<std::uint8_t[]> data;  // kWholeBlockLargest bytes, reused block to block
};

// A section's entries lie one after the other, each a length and that many stored bytes, so
// where one block ends the next one's length is expected. Ask names such a place; a worker
// thread reads the length and the block there (by PeekAt: the walk's reading position
// does not move) and inflates it whole with libdeflate. Take hands the result over once the
// walk opens a block at that place with that length, and only where the stream was
// complete and valid; anything else (another length, a damaged, cut or too large stream,
// a block beyond the end of the file) is left to the streaming inflater, as if nothing had
// been read ahead. At most one block is read ahead at a time.
class BlockPrefetch {
 public:
  // Blocks that inflate to more than this are not read ahead: two inflated blocks (the one
  // being read and the next) and one stored block at most, 12 MiB, keep a run within the
  // project file's size plus 16 MiB of memory, however well a hostile block compresses.
  static constexpr std::size_t kWholeBlockLargest = (std::size_t{4} << 20) + (64 << 10);
  // A stream never stores fewer bytes than it inflates to, less a few per stored block.
  static constexpr std::size_t kStoredLargest = kWholeBlockLargest;
  // Blocks of fewer stored bytes cost more to hand over than to inflate where they are read.
  static constexpr std::int32_t kStoredSmallest = 4096;

  explicit BlockPrefetch(const ProjectReader& file) : file_(file) {}
  ~BlockPrefetch();
  BlockPrefetch(const BlockPrefetch&) = delete;
  BlockPrefetch& operator=(const BlockPrefetch&) = delete;

  // Reads ahead the block whose length field is at `length_offset` (the one read ahead
  // before is let go).
  void Ask(std::int64_t length_offset);
  // The block read ahead, when it begins at `offset` with `length` stored bytes and was
  // inflated whole into `into` (whose buffer is swapped with the worker's); false otherwise.
  bool Take(std::int64_t offset, std::int32_t length, PrefetchedBlock& into);

 private:
  void Work();
  bool Inflate(std::int64_t length_offset);  // on the worker: true when ready_ holds it

  const ProjectReader& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;  // started by the first Ask
  bool ending_ = false;
  bool asked_ = false;    // a place waits for the worker
  bool working_ = false;  // the worker is reading or inflating
  std::int64_t asked_at_ = -1;
  PrefetchedBlock ready_;   // the worker's result, valid when ready_ok_
  bool ready_ok_ = false;
  std::unique_ptr<std::uint8_t[]> stored_;  // the worker's buffer of stored bytes
  std::size_t stored_room_ = 0;
};

}  // namespace korvane
