#include "writing/item_budget.h"

#include <string>

#include "common/walk_failure.h"

namespace korvane {

void ItemBudget::Count() {
  if (++items_ > kItemsBeyondSize + file_size_ / kBytesPerItem) {
    throw WalkFailure(WalkFailureKind::Damaged,
                      "more items than a file of " + std::to_string(file_size_) +
                          " bytes can hold");
  }
}

}  // namespace korvane
