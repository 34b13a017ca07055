#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// How many items' files a walk wrote in full, and how many it did not.
struct ItemCounts {
  std::int64_t written = 0;
  std::int64_t not_written = 0;

  void Add(bool written_in_full) { ++(written_in_full ? written : not_written); }

  // "Wyciągnięto N plik(ów.)", with ", nie zapisano M" when M > 0 items were not written
  // and ", przerwano" when the walk was cut short, then a full stop after either.
  std::string Summary(bool cut_short) const { return Summary(written, not_written, cut_short); }
  static std::string Summary(std::int64_t written, std::int64_t not_written, bool cut_short);
};

}  // namespace korvane
