#include "reading/block_prefetch.h"

#include <algorithm>
#include <new>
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
  if (thread_.joinable()) thread_.join();
}

void BlockPrefetch::Ask(std::int64_t length_offset) {
  {
    std::lock_guard lock(mutex_);
    asked_at_ = length_offset;
    asked_ = true;
    ready_ok_ = false;
    if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  }
  changed_.notify_all();
}

bool BlockPrefetch::Take(std::int64_t offset, std::int32_t length, PrefetchedBlock& into) {
  std::unique_lock lock(mutex_);
  // Only the place last asked for can be ready; a block elsewhere is not waited for.
  if (!thread_.joinable() || asked_at_ + 4 != offset) return false;
  changed_.wait(lock, [&] { return !asked_ && !working_; });
  if (!ready_ok_ || ready_.offset != offset || ready_.length != length) return false;
  ready_ok_ = false;
  std::swap(into.data, ready_.data);
  into.offset = ready_.offset;
  into.length = ready_.length;
  into.size = ready_.size;
  into.consumed = ready_.consumed;
  return true;
}

void BlockPrefetch::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || asked_; });
    if (ending_) return;
    asked_ = false;
    working_ = true;
    const std::int64_t at = asked_at_;
    lock.unlock();
    bool ok = false;
    try {
      ok = Inflate(at);
    } catch (const std::bad_alloc&) {
      ok = false;  // not read ahead: the walk inflates the block as it reads it
    }
    lock.lock();
    working_ = false;
    ready_ok_ = ok && !asked_;
    changed_.notify_all();
  }
}

bool BlockPrefetch::Inflate(std::int64_t length_offset) {
  std::uint8_t field[4];
  if (!file_.PeekAt(length_offset, field, sizeof field)) return false;
  const std::int32_t length = LittleEndianInt32(field);
  if (length < kStoredSmallest || static_cast<std::size_t>(length) > kStoredLargest) return false;
  const std::int64_t offset = length_offset + 4;
  // The block's last byte first: memory is had only for bytes the file holds.
  std::uint8_t last;
  if (!file_.PeekAt(offset + length - 1, &last, 1)) return false;
  if (stored_room_ < static_cast<std::size_t>(length)) {
    stored_.reset();
    stored_room_ = std::min(kStoredLargest, std::max<std::size_t>(length, 2 * stored_room_));
    stored_ = std::make_unique_for_overwrite<std::uint8_t[]>(stored_room_);
  }
  if (!file_.PeekAt(offset, stored_.get(), static_cast<std::size_t>(length))) return false;
  if (!ready_.data) ready_.data = std::make_unique_for_overwrite<std::uint8_t[]>(kWholeBlockLargest);
  std::size_t produced = 0;
  std::size_t consumed = 0;
  if (InflateWhole(stored_.get(), static_cast<std::size_t>(length), ready_.data.get(),
                   kWholeBlockLargest, produced, &consumed) != FastInflate::Done) {
    return false;
  }
  ready_.offset = offset;
  ready_.length = length;
  ready_.size = produced;
  ready_.consumed = consumed;
  return true;
}

}  // namespace korvane
