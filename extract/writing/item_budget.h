#pragma once

#include <cstdint>

namespace korvane {

// How many files a walk may make for a project file of `file_size` bytes. A project cannot
// hold more items than kItemsBeyondSize and one for every kBytesPerItem bytes of its file:
// every real one stores far more than that for each item (its pixels or sound, its name).
// Past that the file is taken as damaged, before a hostile file that packs millions of
// empty frames into a compressed block makes millions of files.
class ItemBudget {
 public:
  static constexpr std::int64_t kItemsBeyondSize = 16384;
  static constexpr std::int64_t kBytesPerItem = 16;

  ItemBudget() = default;
  explicit ItemBudget(std::int64_t file_size) : file_size_(file_size) {}

  // Counts an item whose file is about to be made; past the bound, throws a WalkFailure
  // (Damaged) that ends the walk.
  void Count();
  std::int64_t counted() const { return items_; }

 private:
  std::int64_t file_size_ = 0;
  std::int64_t items_ = 0;
};

}  // namespace korvane
