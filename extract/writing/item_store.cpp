#include "writing/item_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "writing/resource_output.h"
#include "run/texts.h"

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
  if (pending_.empty()) {
    window_.SetLogStyle(LogStyle::Bold);
    window_.AddLogLine(text);
    window_.SetLogStyle(LogStyle::Plain);
    return;
  }
  Emit({Pending::Kind::Heading, nullptr, text});
}

void ItemStore::Line(const std::string& text) {
  if (pending_.empty()) {
    window_.AddLogLine(text);
    return;
  }
  Emit({Pending::Kind::Line, nullptr, text});
}

bool ItemStore::ClaimKey(NameKind kind, std::string_view key) {
  return claims_[static_cast<int>(kind)].insert(Lowercase(key)).second;
}

std::string ItemStore::ClaimEntry(NameKind kind, std::string name) {
  return Claim(kind, SafeFileName(std::move(name)), {}, {});
}

std::string ItemStore::ClaimSafe(NameKind kind, std::string safe_name) {
  return Claim(kind, std::move(safe_name), {}, {});
}

std::string ItemStore::ClaimSound(std::string name, const std::string& stored_fragment) {
  return Claim(NameKind::Sound, SafeFileName(std::move(name)), "--", stored_fragment);
}

// Claims the whole name the entry's files share, `fragment + separator + rest`, or the
// first of `fragment~2 + ...`, `fragment~3 + ...` not claimed yet, and returns the fragment
// as used. A name too long to be a file name is returned unclaimed, and never joined.
//
// Every name of the form `fragment~k + separator + rest` (ignoring case) shares one
// family, which remembers the lowest k that may still be free: claims are never given
// back, so every k below it is taken for good and is not tried again. A project of
// thousands of entries of one name costs one try per entry, not one per earlier entry.
std::string ItemStore::Claim(NameKind kind, std::string fragment, std::string_view separator,
                             std::string_view rest) {
  const std::size_t tail = separator.size() + rest.size();
  if (fragment.size() + tail > kLongestFileName) return fragment;
  if (ClaimKey(kind, std::string(fragment).append(separator).append(rest))) return fragment;
  std::string family = Lowercase(fragment);
  family.append(1, '\0').append(separator).append(1, '\0').append(Lowercase(rest));
  int& next = next_suffix_[static_cast<int>(kind)].try_emplace(std::move(family), 2).first->second;
  for (;; ++next) {
    std::string candidate = fragment + texts::kClaimSuffix + std::to_string(next);
    // Too long to be a file name: returned unclaimed, as every later clash will be.
    if (candidate.size() + tail > kLongestFileName) return candidate;
    if (ClaimKey(kind, std::string(candidate).append(separator).append(rest))) {
      ++next;
      return candidate;
    }
  }
}

std::string ItemStore::Shown(std::string_view fragment) {
  if (fragment.size() <= kLongestFileName) return std::string(fragment);
  return std::string(fragment.substr(0, kLongestFileName)) + texts::kShortenedName;
}

void ItemStore::StoreZlib(const BlockBuffer& block, Subfolder folder, const FileName& name,
                          const std::string& line) {
  FinishPending();
  ThrowIfStopRequested();
  CountItem();
  Stored(folder, name, InflateBlockToFile(block.data(), block.size(), output_, folder, name), line);
}

void ItemStore::StoreRaw(const BlockBuffer& block, Subfolder folder, const FileName& name,
                         const std::string& line) {
  FinishPending();
  ThrowIfStopRequested();
  CountItem();
  Stored(folder, name, WriteBlockToFile(block.data(), block.size(), output_, folder, name), line);
}

void ItemStore::StoreContent(const FileContent& content, Subfolder folder, const FileName& name,
                             const std::string& line) {
  FinishPending();
  ThrowIfStopRequested();
  Stored(folder, name, output_.WriteFile(folder, name, content), line);
}

void ItemStore::StoreContent(const FileContent& /*content*/, Subfolder folder,
                             const FileName& name, const std::string& line,
                             const WriteResult& failure) {
  FinishPending();
  ThrowIfStopRequested();
  Stored(folder, name, failure, line);
}

void ItemStore::StoreInResourceFolder(const FileContent& content, const FileName& name,
                                      const std::string& line) {
  FinishPending();
  ThrowIfStopRequested();
  const WriteResult result = output_.WriteResourceFolderItem(name, content);
  if (observer_) observer_->ResourceFolderFileStored(name, result);
  if (result.failure == WriteFailure::Stopped) throw StopRequested();
  window_.AddLogLine(line);
  if (result.written()) {
    ++written_;
  } else {
    window_.AddLogLine(FailureLine(result));
    ++not_written_;
  }
}

void ItemStore::StoreBgra(const BlockBuffer& block, std::int32_t width, std::int32_t height,
                          Subfolder folder, const FileName& name, const std::string& line) {
  FinishPending();
  ThrowIfStopRequested();
  CountItem();
  Stored(folder, name,
         WriteBgraToFile(block.data(), block.size(), width, height, output_, folder, name), line);
}

void ItemStore::StoreStreamed(StreamSource& source, FileContent::Form form,
                              FileContent::PixelSize size, Subfolder folder, const FileName& name,
                              const std::string& line) {
  FinishPending();
  ThrowIfStopRequested();
  CountItem();
  const WriteResult result = WriteSourceToFile(source, form, size, output_, folder, name);
  // A stop ends the walk here; otherwise the reader goes on after the item's bytes.
  if (result.failure != WriteFailure::Stopped) source.Finish();
  Stored(folder, name, result, line);
}

void ItemStore::StoreImage(std::shared_ptr<ImageJob> job, const FileName& name) {
  if (name.size() > kLongestFileName) {
    // Not written under any name: stored at once, with the reason a run without --png gives.
    if (job->source == ImageJob::Source::Bgra) {
      StoreBgra(job->block, job->width, job->height, job->folder, name, job->line);
    } else {
      StoreZlib(job->block, job->folder, name, job->line);
    }
    return;
  }
  ThrowIfStopRequested();
  CountItem();
  constexpr std::string_view kBmp = ".bmp";
  job->stem = name.Joined();
  if (job->stem.ends_with(kBmp)) job->stem.resize(job->stem.size() - kBmp.size());
  Flush(kImagesInFlight - 1);  // room for this one
  if (!workers_) workers_ = std::make_unique<ConversionWorkers>(kConversionThreads);
  workers_->Submit(job);
  pending_.push_back({Pending::Kind::Image, std::move(job), {}});
  ++pending_images_;
}

void ItemStore::FinishPending() {
  if (!pending_.empty()) Flush(0);
}

void ItemStore::DropPending() {
  pending_.clear();
  pending_images_ = 0;
  if (workers_) workers_->DropWaiting();
}

void ItemStore::Emit(Pending entry) {
  if (pending_.empty()) {
    Perform(entry);
    return;
  }
  pending_.push_back(std::move(entry));
  Flush(kImagesInFlight);
}

void ItemStore::Flush(std::size_t images) {
  while (!pending_.empty()) {
    Pending& head = pending_.front();
    if (head.kind == Pending::Kind::Image && !workers_->Done(*head.job)) {
      if (pending_images_ <= images && pending_.size() <= kPendingEntries) return;
      workers_->Wait(*head.job);
    }
    Pending entry = std::move(head);
    pending_.pop_front();
    if (entry.kind == Pending::Kind::Image) --pending_images_;
    try {
      Perform(entry);
    } catch (...) {
      pending_failed_ = true;
      throw;
    }
  }
}

void ItemStore::Perform(Pending& entry) {
  switch (entry.kind) {
    case Pending::Kind::Image: WriteImage(*entry.job); break;
    case Pending::Kind::Heading:
      window_.SetLogStyle(LogStyle::Bold);
      window_.AddLogLine(entry.text);
      window_.SetLogStyle(LogStyle::Plain);
      break;
    case Pending::Kind::Line: window_.AddLogLine(entry.text); break;
    case Pending::Kind::Progress:
      // The bar is where a run without threads looks at the stop flag between items.
      ThrowIfStopRequested();
      window_.SetProgressPosition(entry.position);
      break;
  }
}

void ItemStore::WriteImage(ImageJob& job) {
  ThrowIfStopRequested();
  if (job.result == ImageJob::Result::Large) {
    MemorySource source(job.block.data(), job.block.size());
    WriteLarge(source, {LargeImage::Source::ZlibBmp, 0, 0, job.key_bottom_left}, job.folder,
               job.stem, job.line);
    return;
  }
  WriteResult result;
  const FileName name{job.stem, job.result == ImageJob::Result::Png ? ".png" : ".bmp"};
  switch (job.result) {
    case ImageJob::Result::Png:
      result = WriteBlockToFile(job.conversion.png.data.get(), job.conversion.png.size, output_,
                                job.folder, name);
      break;
    case ImageJob::Result::Bmp:
      result = WriteBlockToFile(job.bmp.data(), job.bmp.size(), output_, job.folder, name);
      break;
    case ImageJob::Result::AsStored:
    case ImageJob::Result::Large:
      if (job.source == ImageJob::Source::Bgra) {
        result = WriteBgraToFile(job.block.data(), job.block.size(), job.width, job.height,
                                 output_, job.folder, name);
      } else {
        result = InflateBlockToFile(job.block.data(), job.block.size(), output_, job.folder, name);
      }
      break;
  }
  Stored(job.folder, name, result, job.line, job.conversion.reason);
}

void ItemStore::StoreLargeImage(StreamSource& source, const LargeImage& image, Subfolder folder,
                                const FileName& name, const std::string& line) {
  FinishPending();
  ThrowIfStopRequested();
  if (name.size() > kLongestFileName) {
    // Not written under any name: stored as without --png, with its reason.
    const bool pixels = image.source == LargeImage::Source::Bgra;
    StoreStreamed(source, pixels ? FileContent::Form::Bgra : FileContent::Form::Zlib,
                  {image.width, image.height}, folder, name, line);
    return;
  }
  CountItem();
  std::string stem = name.Joined();
  if (stem.ends_with(".bmp")) stem.resize(stem.size() - 4);
  WriteLarge(source, image, folder, stem, line, &source);
}

void ItemStore::WriteLarge(ByteSource& source, const LargeImage& image, Subfolder folder,
                           const std::string& stem, const std::string& line,
                           StreamSource* stream) {
  const LargeImageWritten written = WriteLargeImage(source, image, output_, folder, stem);
  if (stream && written.result.failure != WriteFailure::Stopped) stream->Finish();
  Stored(folder, {stem, written.png ? ".png" : ".bmp"}, written.result, line,
         written.not_converted);
}

void ItemStore::Stored(Subfolder folder, const FileName& name, const WriteResult& result,
                       const std::string& line, const char* not_converted) {
  if (observer_) observer_->FileStored(folder, name, result);
  // A file cut off by a request to stop was removed; the item is neither logged nor
  // counted, and the walk ends here.
  if (result.failure == WriteFailure::Stopped) throw StopRequested();
  window_.AddLogLine(line);
  if (not_converted) {
    window_.AddLogLine(std::string(texts::kLineNotConvertedBefore) + not_converted +
                       texts::kLineNotConvertedAfter);
  }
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
  const auto value = static_cast<std::int32_t>(position >> shift_);
  if (pending_.empty()) {
    window_.SetProgressPosition(value);
    return;
  }
  Emit({Pending::Kind::Progress, nullptr, {}, value});
}

std::string ItemStore::Summary(std::int64_t written, std::int64_t not_written, bool cut_short) {
  std::string summary = texts::kSummaryBefore + std::to_string(written);
  if (not_written == 0 && !cut_short) return summary + texts::kSummaryAfter;
  summary += not_written > 0 ? texts::kSummaryNotWrittenBefore + std::to_string(not_written)
                             : std::string(texts::kSummaryAfter);
  if (cut_short) summary += texts::kSummaryCutShort;
  return summary + texts::kSummaryNotWrittenAfter;
}

void ItemStore::CountItem() {
  if (++items_ > kItemsBeyondSize + size_ / kBytesPerItem) {
    throw ReadError("more items than a file of " + std::to_string(size_) + " bytes can hold");
  }
}

void ItemStore::ThrowIfStopRequested() const {
  if (stop_ && stop_->load(std::memory_order_relaxed)) throw StopRequested();
}

}  // namespace korvane
