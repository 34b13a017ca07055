#pragma once

// The next compressed blocks of a version-8 section, read and inflated on two more threads
// while the walk reads and writes the block before them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
// where one block ends the next one's length is expected. Ask names such a place; from
// there on the workers follow the chain of lengths (by PeekAt: the walk's reading position
// does not move), each reading and inflating a block whole with libdeflate, several blocks
// ahead of the walk. Take hands a block over once the walk opens a block at its place with
// its length, and only where the stream was complete and valid; anything else (another
// length, a damaged, cut or too large stream, a block beyond the end of the file, a place
// the chain never reached) is left to the streaming inflater, as if nothing had been read
// ahead. A walk that opens a block elsewhere than the chain expects starts it again there.
class BlockPrefetch {
 public:
  // Blocks that inflate to more than this are not read ahead. The rooms blocks are
  // inflated into go round between the walk and the workers, five at most (the one the
  // walk reads from, four inflating or inflated ahead, so that both workers inflate while
  // blocks wait for the walk), with a stored block per worker: under 11 MiB besides the
  // project's own bytes, however well a hostile block compresses, so that a run stays
  // within the project file's size plus 16 MiB of memory.
  static constexpr std::size_t kWholeBlockLargest = (std::size_t{2} << 20) + (64 << 10);
  // A stream never stores fewer bytes than it inflates to, less a few per stored block.
  static constexpr std::size_t kStoredLargest = kWholeBlockLargest;
  // Blocks of fewer stored bytes cost more to hand over than to inflate where they are read.
  static constexpr std::int32_t kStoredSmallest = 4096;
  static constexpr int kWorkers = 2;
  static constexpr int kRooms = 5;
  // Places of the chain held ahead of the walk at most, read ahead or passed over (a block
  // too small or too large): the workers never run far past a section's last entry.
  static constexpr std::size_t kPlacesAhead = 6;
  // How much lower the workers' scheduling priority is than the walk's (nice levels).
  static constexpr int kNiceBehind = 5;

  explicit BlockPrefetch(const ProjectReader& file) : file_(file) {}
  ~BlockPrefetch();
  BlockPrefetch(const BlockPrefetch&) = delete;
  BlockPrefetch& operator=(const BlockPrefetch&) = delete;

  // The blocks from the one whose length field is at `length_offset` on are read ahead:
  // nothing changes when the chain already goes there next; otherwise the blocks read ahead
  // so far are let go and the chain starts again at that place.
  void Ask(std::int64_t length_offset);
  // The block read ahead, when it begins at `offset` with `length` stored bytes and was
  // inflated whole into `into` (whose room, of the block read before, is given back first);
  // false otherwise. Waits for the block the chain leads to next until it is inflated.
  bool Take(std::int64_t offset, std::int32_t length, PrefetchedBlock& into);

 private:
  // One place of the chain: a block being inflated, inflated, or not to be read ahead.
  struct Place {
    enum class State { Working, Ready, Passed };
    std::int64_t length_offset = -1;
    State state = State::Working;
    bool dropped = false;  // let go while a worker inflated it
    PrefetchedBlock block;
  };

  void Work();
  // On a worker, under the lock: the next place of the chain to inflate, or null when there
  // is none to claim now (the chain ended, or enough is held ahead). `changed` is set when
  // the chain moved on (places passed over, or its end found).
  std::shared_ptr<Place> Claim(bool& changed);
  // On a worker, without the lock: true when `place` was inflated whole into its room.
  bool Inflate(Place& place, std::unique_ptr<std::uint8_t[]>& stored, std::size_t& stored_room);
  std::unique_ptr<std::uint8_t[]> TakeRoom();  // under the lock; null when none is free
  void GiveRoom(std::unique_ptr<std::uint8_t[]> room);  // under the lock

  const ProjectReader& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;  // started by the first Ask
  bool ending_ = false;
  std::int64_t next_ = -1;  // the length field of the next place to claim; -1: none
  std::deque<std::shared_ptr<Place>> places_;  // the chain ahead of the walk, in order
  std::vector<std::unique_ptr<std::uint8_t[]>> free_rooms_;
  int rooms_made_ = 0;
};

}  // namespace korvane
