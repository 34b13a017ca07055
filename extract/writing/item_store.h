#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "reading/byte_source.h"
#include "reading/project_reader.h"
#include "common/stop_request.h"
#include "common/walk_observer.h"
#include "common/window_operations.h"
#include "writing/image_job.h"
#include "writing/item_budget.h"
#include "writing/item_counts.h"
#include "writing/item_files.h"
#include "writing/large_image.h"
#include "writing/name_claims.h"
#include "writing/ordered_writer.h"
#include "common/file_output.h"
#include "writing/progress.h"
#include "writing/run_log.h"

namespace korvane {

// What every walk shares, the only part of a walk that talks to the output and the window.
// It composes the parts that do each job: the log (RunLog), the names claimed
// (NameClaims), the files written and counted (ItemFiles), the order of window operations
// behind images in conversion (OrderedWriter), the bar's scale (ProgressScale) and the
// bound on how many files a project may make (ItemBudget). Every item's file waits for the
// images before it; a request to stop is looked at before each item (WalkFailure, Stopped).
class ItemStore {
 public:
  // `observer`, when given, is told of every item's file as it is left.
  ItemStore(WindowOperations& window, ResourceOutput& output,
            const std::atomic<bool>* stop = nullptr, StoredFileObserver* observer = nullptr);

  // A bold heading, or a plain line, in order behind the images in conversion.
  void Heading(const char* text) { order_.Heading(text); }
  void Line(const std::string& text) { order_.Line(text); }

  // See NameClaims.
  std::string ClaimEntry(NameKind kind, std::string name) {
    return claims_.ClaimEntry(kind, std::move(name));
  }
  std::string ClaimSound(std::string name, const std::string& stored_fragment) {
    return claims_.ClaimSound(std::move(name), stored_fragment);
  }
  std::string ClaimSafe(NameKind kind, std::string safe_name) {
    return claims_.ClaimSafe(kind, std::move(safe_name));
  }
  std::string ClaimFile(NameKind kind, std::string safe_stem, std::string_view extension) {
    return claims_.ClaimFile(kind, std::move(safe_stem), extension);
  }
  static std::string Shown(std::string_view fragment) { return NameClaims::Shown(fragment); }

  // Stores a file made from `content` (--everything's text and JSON files): writes it,
  // logs `line` and, when it was not written in full, why, and counts it.
  void StoreContent(const FileContent& content, Subfolder folder, const FileName& name,
                    const std::string& line);
  // The same for a content read from `source` (the project) as its file is made, with the
  // failures of StoreStreamed: when `source` cannot be read to its end, nothing is logged
  // or counted and the read's failure is thrown; when the file is not made, the reader is
  // moved past the bytes left.
  void StoreContent(const FileContent& content, StreamSource& source, Subfolder folder,
                    const FileName& name, const std::string& line);
  // The same for a file whose content could not be made (`failure` says why): nothing is
  // written; the line and the reason are logged and it is counted as not written.
  void StoreContent(const FileContent& content, Subfolder folder, const FileName& name,
                    const std::string& line, const WriteResult& failure);

  // The same for a file of the resource folder itself (--everything's gallery page): the
  // observer hears of it through ResourceFolderFileStored.
  void StoreInResourceFolder(const FileContent& content, const FileName& name,
                             const std::string& line);

  // Stores one item whose block has been read: writes its file (inflated or as it is),
  // adds its log line and, when the file was not written in full, a line that says why,
  // and counts it.
  // A zlib block of kReadAheadSmallest bytes or more is inflated ahead, on a worker thread,
  // while the walk reads on (a smaller one costs less to inflate than to hand over), within
  // what the blocks in flight may hold (OrderedWriter::kAheadHeld): one of at most
  // kReadAheadLargest bytes is copied; a larger one is taken over, and `block` is left
  // empty.
  void StoreZlib(BlockBuffer& block, Subfolder folder, const FileName& name,
                 const std::string& line);
  static constexpr std::size_t kReadAheadSmallest = 4096;
  // Before a zlib block of `length` stored bytes is read for StoreZlib: one larger than
  // kReadAheadLargest waits until the large block in flight, if any, is written, so that
  // the walk never holds two large blocks besides what is inflated ahead (twice the
  // largest block and 16 MiB, as when it inflated a large block where it read it).
  void BeforeZlibBlock(std::int64_t length) {
    if (length > static_cast<std::int64_t>(kReadAheadLargest)) order_.FinishTakenOver();
  }
  void SetReadAhead(bool on) { read_ahead_ = on; }
  static constexpr std::size_t kReadAheadLargest = 1024 * 1024;
  void StoreRaw(const BlockBuffer& block, Subfolder folder, const FileName& name,
                const std::string& line);
  // The same for a block of width x height BGRA pixels, written as a 32-bit BMP; a block
  // that does not hold exactly those pixels is a damaged item (an empty file).
  void StoreBgra(const BlockBuffer& block, std::int32_t width, std::int32_t height,
                 Subfolder folder, const FileName& name, const std::string& line);

  // The same for an item read from the project as its file is made (8.x: its bytes are
  // never held whole), in the form `form` (a Bgra image: of `size`). When its bytes cannot
  // be read to their end, nothing is logged or counted and the read's failure is thrown,
  // as if the item had been read whole before it was stored; when the file is not made,
  // the reader is moved past the bytes left.
  void StoreStreamed(StreamSource& source, FileContent::Form form, FileContent::PixelSize size,
                     Subfolder folder, const FileName& name, const std::string& line);

  // With --png: an image, as ImageJob describes it (block, source, size, transparent flag,
  // folder, log line), whose file without --png would be `name`, ending in ".bmp". It is
  // converted to PNG on a worker and written named ".png"; an image that cannot be
  // converted is written as it is stored, still ".bmp", and its line is followed by
  // "   Nie przekształcono do PNG: " + reason + ".". A damaged image is written as without
  // --png. A name too long for any file is stored at once, as without --png.
  void StoreImage(std::shared_ptr<ImageJob> job, const FileName& name);

  // With --png, an image read from the project as it is converted (8.x, when it is larger
  // than what is converted in memory, kImageInMemory): written through a scratch file by
  // WriteLargeImage, in the items' order, with the failures of StoreStreamed. `name` is
  // its file's name without --png, ending in ".bmp".
  void StoreLargeImage(StreamSource& source, const LargeImage& image, Subfolder folder,
                       const FileName& name, const std::string& line);

  // Writes and logs every image still in conversion, and every operation behind them, in
  // order: the end of a walk, or of a walk cut short by what it read.
  void FinishPending() { order_.Finish(); }
  // Lets every image still in conversion go unwritten and unlogged, as if the walk had
  // stopped before the first of them, with the operations behind them: the end of a walk
  // that was asked to stop, or whose window failed.
  void DropPending() { order_.Drop(); }
  bool has_pending() const { return order_.has_pending(); }
  // Whether a failure came from writing or logging what was pending (then nothing more is
  // to be written) rather than from the walk's own reading.
  bool pending_failed() const { return order_.failed(); }

  // The bar: minimum 0, maximum the file's size, position 0; then the read position. The
  // file's size also bounds how many files the run makes (ItemBudget).
  void StartProgress(std::int64_t file_size);
  void SetProgress(std::int64_t read_position) { order_.Progress(scale_.ValueAt(read_position)); }

  // The run's stop flag: the walk looks at it between items (EndIfStopRequested) and ends
  // with a WalkFailure (Stopped).
  const std::atomic<bool>* stop() const { return stop_; }

  std::int64_t written() const { return files_.counts().written; }
  std::int64_t not_written() const { return files_.counts().not_written; }
  // See ItemCounts::Summary.
  std::string Summary(bool cut_short) const { return files_.counts().Summary(cut_short); }
  static std::string Summary(std::int64_t written, std::int64_t not_written, bool cut_short) {
    return ItemCounts::Summary(written, not_written, cut_short);
  }

 private:
  // Before every item's file: the images before it written, the stop flag looked at, and
  // the item counted against the budget. Every file a run makes is counted, --everything's
  // code, JSON, pictures and animations as the media are: each one the store makes is one
  // more file on the disk, whatever made it.
  void BeforeItem();

  const std::atomic<bool>* stop_;
  bool read_ahead_ = true;
  RunLog log_;
  NameClaims claims_;
  ItemFiles files_;
  OrderedWriter order_;
  ProgressScale scale_;
  ItemBudget budget_;
};

}  // namespace korvane
