#include "writing/item_counts.h"

#include "common/texts.h"

namespace korvane {

std::string ItemCounts::Summary(std::int64_t written, std::int64_t not_written, bool cut_short) {
  std::string summary = texts::kSummaryBefore + std::to_string(written);
  if (not_written == 0 && !cut_short) return summary + texts::kSummaryAfter;
  summary += not_written > 0 ? texts::kSummaryNotWrittenBefore + std::to_string(not_written)
                             : std::string(texts::kSummaryAfter);
  if (cut_short) summary += texts::kSummaryCutShort;
  return summary + texts::kSummaryNotWrittenAfter;
}

}  // namespace korvane
