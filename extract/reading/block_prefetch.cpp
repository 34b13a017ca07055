#include "reading/block_prefetch.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "reading/fast_inflate.h"
#include "reading/project_reader.h"

namespace korvane {

BlockPrefetch::~BlockPrefetch() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BlockPrefetch::Ask(std::int64_t length_offset) {
  {
    std::lock_guard lock(mutex_);
    const bool chained = places_.empty() ? next_ == length_offset
                                         : places_.front()->length_offset == length_offset;
    if (!chained) {
      // The walk went elsewhere: what was read ahead is let go, the chain starts here.
      for (const std::shared_ptr<Place>& place : places_) {
        if (place->state == Place::State::Working) {
          place->dropped = true;  // its worker gives the room back
        } else if (place->state == Place::State::Ready) {
          GiveRoom(std::move(place->block.data));
        }
      }
      places_.clear();
      next_ = length_offset;
    }
    if (threads_.empty()) {
      free_rooms_.reserve(kRooms);
      threads_.reserve(kWorkers);
      for (int i = 0; i < kWorkers; ++i) {
        try {
          threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
          break;  // the threads running read ahead; with none, nothing is read ahead
        }
      }
    }
  }
  changed_.notify_all();
}

bool BlockPrefetch::Take(std::int64_t offset, std::int32_t length, PrefetchedBlock& into) {
  std::unique_lock lock(mutex_);
  // The block read before is closed: its room may take a later one.
  GiveRoom(std::move(into.data));
  changed_.notify_all();
  if (threads_.empty()) return false;
  // The block the chain leads to next is waited for until a worker has claimed it, so that
  // which blocks are read from memory depends on the file alone, never on the threads' pace.
  changed_.wait(lock, [&] { return !places_.empty() || next_ != offset - 4; });
  // Only the first place of the chain can be the block the walk opens next.
  if (places_.empty() || places_.front()->block.offset != offset) return false;
  const std::shared_ptr<Place> place = places_.front();
  changed_.wait(lock, [&] { return place->state != Place::State::Working; });
  places_.pop_front();
  changed_.notify_all();  // a place more may be claimed
  if (place->state != Place::State::Ready) return false;
  if (place->block.length != length) {
    GiveRoom(std::move(place->block.data));
    return false;
  }
  into.data = std::move(place->block.data);
  into.offset = place->block.offset;
  into.length = place->block.length;
  into.size = place->block.size;
  into.consumed = place->block.consumed;
  return true;
}

std::unique_ptr<std::uint8_t[]> BlockPrefetch::TakeRoom() {
  if (!free_rooms_.empty()) {
    std::unique_ptr<std::uint8_t[]> room = std::move(free_rooms_.back());
    free_rooms_.pop_back();
    return room;
  }
  if (rooms_made_ >= kRooms) return nullptr;
  std::unique_ptr<std::uint8_t[]> room(new (std::nothrow) std::uint8_t[kWholeBlockLargest]);
  if (room) ++rooms_made_;
  return room;
}

void BlockPrefetch::GiveRoom(std::unique_ptr<std::uint8_t[]> room) {
  // Never more rooms than were made, and room for them all was reserved: no allocation.
  if (room) free_rooms_.push_back(std::move(room));
}

std::shared_ptr<BlockPrefetch::Place> BlockPrefetch::Claim(bool& changed) {
  while (next_ >= 0 && places_.size() < kPlacesAhead) {
    // A block to read ahead needs a room; until one is given back, nothing is claimed.
    if (free_rooms_.empty() && rooms_made_ >= kRooms) return nullptr;
    std::uint8_t field[4];
    if (!file_.PeekAt(next_, field, sizeof field)) {
      next_ = -1;  // the file ends: no more blocks
      changed = true;
      return nullptr;
    }
    const std::int32_t length = LittleEndianInt32(field);
    if (length < 0) {
      next_ = -1;  // no block's length: the chain ends here
      changed = true;
      return nullptr;
    }
    auto place = std::make_shared<Place>();
    place->length_offset = next_;
    place->block.offset = next_ + 4;
    place->block.length = length;
    next_ = place->block.offset + length;
    const bool ahead = length >= kStoredSmallest && static_cast<std::size_t>(length) <= kStoredLargest;
    if (ahead) place->block.data = TakeRoom();
    place->state = place->block.data ? Place::State::Working : Place::State::Passed;
    places_.push_back(place);
    changed = true;
    if (place->state == Place::State::Working) return place;
  }
  return nullptr;
}

void BlockPrefetch::Work() {
  {
    // Behind the walk, which writes what they inflate: when the walk can run, a core is
    // its own. Any thread may lower its own priority; one that cannot keeps what it has.
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, std::min(nice + kNiceBehind, 19));
  }
  std::unique_ptr<std::uint8_t[]> stored;  // this worker's stored bytes, reused
  std::size_t stored_room = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    std::shared_ptr<Place> place;
    for (;;) {
      if (ending_) return;
      bool changed = false;
      try {
        place = Claim(changed);
      } catch (const std::bad_alloc&) {
        // No place could be held: the chain ends, and the walk reads its blocks as streams.
        place = nullptr;
        next_ = -1;
        changed = true;
      }
      // A walk waiting for the chain to reach its block hears of every step it takes.
      if (changed) changed_.notify_all();
      if (place) break;
      changed_.wait(lock);
    }
    lock.unlock();
    bool ok = false;
    try {
      ok = Inflate(*place, stored, stored_room);
    } catch (const std::bad_alloc&) {
      ok = false;  // not read ahead: the walk inflates the block as it reads it
    }
    lock.lock();
    if (ok && !place->dropped) {
      place->state = Place::State::Ready;
    } else {
      place->state = Place::State::Passed;
      GiveRoom(std::move(place->block.data));
    }
    changed_.notify_all();
  }
}

bool BlockPrefetch::Inflate(Place& place, std::unique_ptr<std::uint8_t[]>& stored,
                            std::size_t& stored_room) {
  PrefetchedBlock& block = place.block;
  const auto length = static_cast<std::size_t>(block.length);
  // The block's last byte first: memory is had only for bytes the file holds.
  std::uint8_t last;
  if (!file_.PeekAt(block.offset + block.length - 1, &last, 1)) return false;
  if (stored_room < length) {
    const std::size_t room = std::min(kStoredLargest, std::max(length, 2 * stored_room));
    stored.reset();
    stored_room = 0;
    stored = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    stored_room = room;
  }
  if (!file_.PeekAt(block.offset, stored.get(), length)) return false;
  std::size_t produced = 0;
  std::size_t consumed = 0;
  if (InflateWhole(stored.get(), length, block.data.get(), kWholeBlockLargest, produced,
                   &consumed) != FastInflate::Done) {
    return false;
  }
  block.size = produced;
  block.consumed = consumed;
  return true;
}

}  // namespace korvane
