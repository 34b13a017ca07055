#include "item_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "resource_output.h"
#include "texts.h"

namespace korvane {
namespace {

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The progress bar holds 32-bit values. A file larger than that is shown at a coarser
// scale: every byte position is divided by the same power of two, so the bar still rises
// monotonically and ends full. Files up to 2 GiB are shown byte for byte.
int ProgressShift(std::int64_t size) {
  int shift = 0;
  while ((size >> shift) > std::numeric_limits<std::int32_t>::max()) ++shift;
  return shift;
}

const char* ReasonText(const WriteResult& result) {
  switch (result.failure) {
    case WriteFailure::NoSpace: return texts::kReasonNoSpace;
    case WriteFailure::NoAccess: return texts::kReasonNoAccess;
    case WriteFailure::NameTooLong: return texts::kReasonNameTooLong;
    case WriteFailure::NoFolder: return texts::kReasonNoFolder;
    case WriteFailure::FolderInTheWay: return texts::kReasonFolderInTheWay;
    case WriteFailure::LinkInTheWay: return texts::kReasonLinkInTheWay;
    case WriteFailure::TooLarge: return texts::kReasonTooLarge;
    case WriteFailure::Locked: return texts::kReasonLocked;
    default: return std::strerror(result.error);
  }
}

}  // namespace

std::string FailureLine(const WriteResult& result) {
  if (result.failure == WriteFailure::Damaged) return texts::kLineDamaged;
  return std::string(texts::kLineNotWrittenBefore) + ReasonText(result) +
         texts::kLineNotWrittenAfter;
}

ItemStore::ItemStore(WindowOperations& window, ResourceOutput& output,
                     const std::atomic<bool>* stop, StoredFileObserver* observer)
    : window_(window), output_(output), stop_(stop), observer_(observer) {}

void ItemStore::Heading(const char* text) {
  window_.SetLogStyle(LogStyle::Bold);
  window_.AddLogLine(text);
  window_.SetLogStyle(LogStyle::Plain);
}

void ItemStore::Line(const std::string& text) { window_.AddLogLine(text); }

bool ItemStore::ClaimKey(NameKind kind, std::string_view key) {
  return claims_[static_cast<int>(kind)].insert(Lowercase(key)).second;
}

std::string ItemStore::ClaimEntry(NameKind kind, std::string name) {
  return Claim(kind, SafeFileName(std::move(name)), {}, {});
}

std::string ItemStore::ClaimSound(std::string name, const std::string& stored_fragment) {
  return Claim(NameKind::Sound, SafeFileName(std::move(name)), "--", stored_fragment);
}

// Claims the whole name the entry's files share, `fragment + separator + rest`, or the
// first of `fragment~2 + ...`, `fragment~3 + ...` not claimed yet, and returns the fragment
// as used. A name too long to be a file name is returned unclaimed, and never joined.
std::string ItemStore::Claim(NameKind kind, std::string fragment, std::string_view separator,
                             std::string_view rest) {
  const auto settled = [&](const std::string& candidate) {
    if (candidate.size() + separator.size() + rest.size() > kLongestFileName) return true;
    return ClaimKey(kind, std::string(candidate).append(separator).append(rest));
  };
  if (settled(fragment)) return fragment;
  for (int k = 2;; ++k) {
    std::string candidate = fragment + texts::kClaimSuffix + std::to_string(k);
    if (settled(candidate)) return candidate;
  }
}

std::string ItemStore::Shown(std::string_view fragment) {
  if (fragment.size() <= kLongestFileName) return std::string(fragment);
  return std::string(fragment.substr(0, kLongestFileName)) + texts::kShortenedName;
}

void ItemStore::StoreZlib(const BlockBuffer& block, Subfolder folder, const FileName& name,
                          const std::string& line) {
  ThrowIfStopRequested();
  Stored(folder, name, InflateBlockToFile(block.data(), block.size(), output_, folder, name), line);
}

void ItemStore::StoreRaw(const BlockBuffer& block, Subfolder folder, const FileName& name,
                         const std::string& line) {
  ThrowIfStopRequested();
  Stored(folder, name, WriteBlockToFile(block.data(), block.size(), output_, folder, name), line);
}

void ItemStore::StoreBgra(const BlockBuffer& block, std::int32_t width, std::int32_t height,
                          Subfolder folder, const FileName& name, const std::string& line) {
  ThrowIfStopRequested();
  Stored(folder, name,
         WriteBgraToFile(block.data(), block.size(), width, height, output_, folder, name), line);
}

void ItemStore::Stored(Subfolder folder, const FileName& name, const WriteResult& result,
                       const std::string& line) {
  if (observer_) observer_->FileStored(folder, name, result);
  // A file cut off by a request to stop was removed; the item is neither logged nor
  // counted, and the walk ends here.
  if (result.failure == WriteFailure::Stopped) throw StopRequested();
  window_.AddLogLine(line);
  if (result.written()) {
    ++written_;
  } else {
    window_.AddLogLine(FailureLine(result));
    ++not_written_;
  }
}

void ItemStore::StartProgress(std::int64_t file_size) {
  size_ = file_size;
  shift_ = ProgressShift(size_);
  window_.SetProgressMinimum(0);
  window_.SetProgressMaximum(static_cast<std::int32_t>(size_ >> shift_));
  window_.SetProgressPosition(0);
}

// The bar shows the read position, which a skip may have carried past the end of the
// file; it is held at the size the bar was set to, so it never runs beyond its maximum.
void ItemStore::SetProgress(std::int64_t read_position) {
  ThrowIfStopRequested();
  const std::int64_t position = std::min(read_position, size_);
  window_.SetProgressPosition(static_cast<std::int32_t>(position >> shift_));
}

std::string ItemStore::Summary(std::int64_t written, std::int64_t not_written, bool cut_short) {
  std::string summary = texts::kSummaryBefore + std::to_string(written);
  if (not_written == 0 && !cut_short) return summary + texts::kSummaryAfter;
  summary += not_written > 0 ? texts::kSummaryNotWrittenBefore + std::to_string(not_written)
                             : std::string(texts::kSummaryAfter);
  if (cut_short) summary += texts::kSummaryCutShort;
  return summary + texts::kSummaryNotWrittenAfter;
}

void ItemStore::ThrowIfStopRequested() const {
  if (stop_ && stop_->load(std::memory_order_relaxed)) throw StopRequested();
}

}  // namespace korvane
