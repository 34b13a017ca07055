#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "reading/byte_source.h"
#include "writing/conversion_workers.h"
#include "writing/image_job.h"
#include "writing/large_image.h"

#include "writing/output_folder.h"
#include "reading/project_reader.h"
#include "run/walk_observer.h"
#include "run/window_operations.h"

namespace korvane {

// The kinds of entry whose names are claimed, each within its own subfolder.
// The kinds of entry whose names are claimed, each within its own subfolder. The last
// ones are --everything's: an object's and a room's code files are claimed apart from
// their JSON file's name, whole ("obj_player--Create"), so that a second code action of
// one event gets "~2".
enum class NameKind {
  Sound,
  Sprite,
  Background,
  Path,
  Script,
  Font,
  Timeline,
  Object,
  ObjectCode,
  Room,
  RoomCode,
};
inline constexpr int kNameKinds = 11;

// Thrown when the run was asked to stop; ends the walk like a failure, with what was
// written kept.
class StopRequested : public std::runtime_error {
 public:
  StopRequested() : std::runtime_error("interrupted") {}
};

// What every walk shares: the log, the names claimed, the files stored, the count and the
// progress bar. It is the only part of a walk that talks to the output and the window.
//
// With --png, images come through StoreImage and are converted on worker threads while the
// walk reads on. Their files are still written, logged and counted on the walk's thread,
// one after the other in the items' order, and every window operation that comes after an
// image still in conversion (a heading, a line, the bar) waits behind it: the window sees
// exactly the operations of a run without threads, in the same order. No thread is
// started before the first image.
class ItemStore {
 public:
  // `observer`, when given, is told of every item's file as it is left.
  ItemStore(WindowOperations& window, ResourceOutput& output,
            const std::atomic<bool>* stop = nullptr, StoredFileObserver* observer = nullptr);

  // A bold heading: the style set to bold, the line added, the style set back to plain.
  void Heading(const char* text);
  // A plain line.
  void Line(const std::string& text);

  // The fragment an entry uses in every file and log line: the name through SafeFileName,
  // with "~2", "~3", ... added when an earlier entry of the same kind in this run claimed it
  // already (compared ignoring ASCII letter case, so that a file system that ignores case
  // cannot merge them either). A sound claims its whole file name, `fragment--stored`.
  // A fragment too long to be part of any file name is not claimed.
  std::string ClaimEntry(NameKind kind, std::string name);
  std::string ClaimSound(std::string name, const std::string& stored_fragment);
  // The same for a name made of safe pieces already (an object's fragment, "--", an event
  // name made safe), claimed as it is.
  std::string ClaimSafe(NameKind kind, std::string safe_name);

  // Stores a file made from `content` (--everything's text and JSON files): writes it,
  // logs `line` and, when it was not written in full, why, and counts it.
  void StoreContent(const FileContent& content, Subfolder folder, const FileName& name,
                    const std::string& line);
  // The same for a file whose content could not be made (`failure` says why): nothing is
  // written; the line and the reason are logged and it is counted as not written.
  void StoreContent(const FileContent& content, Subfolder folder, const FileName& name,
                    const std::string& line, const WriteResult& failure);

  // The same for a file of the resource folder itself (--everything's gallery page): the
  // observer hears of it through ResourceFolderFileStored.
  void StoreInResourceFolder(const FileContent& content, const FileName& name,
                             const std::string& line);

  // A fragment as the log shows it: whole, or its first 255 bytes followed by "…".
  static std::string Shown(std::string_view fragment);

  // Stores one item whose block has been read: writes its file (inflated or as it is),
  // adds its log line and, when the file was not written in full, a line that says why,
  // and counts it.
  void StoreZlib(const BlockBuffer& block, Subfolder folder, const FileName& name,
                 const std::string& line);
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
  void FinishPending();
  // Lets every image still in conversion go unwritten and unlogged, as if the walk had
  // stopped before the first of them, with the operations behind them: the end of a walk
  // that was asked to stop, or whose window failed.
  void DropPending();
  bool has_pending() const { return !pending_.empty(); }
  // Whether a failure came from writing or logging what was pending (then nothing more is
  // to be written) rather than from the walk's own reading.
  bool pending_failed() const { return pending_failed_; }

  // The bar: minimum 0, maximum the file's size, position 0; then the read position. The
  // file's size also bounds how many files the run makes (see CountItem).
  void StartProgress(std::int64_t file_size);
  void SetProgress(std::int64_t read_position);

  std::int64_t written() const { return written_; }
  std::int64_t not_written() const { return not_written_; }
  // "Wyciągnięto N plik(ów.)", with ", nie zapisano M" when M > 0 items were not written
  // and ", przerwano" when the walk was cut short, then a full stop after either.
  std::string Summary(bool cut_short) const { return Summary(written_, not_written_, cut_short); }
  static std::string Summary(std::int64_t written, std::int64_t not_written, bool cut_short);

 private:
  // An entry of the ordered queue behind the first image in conversion.
  struct Pending {
    enum class Kind { Image, Heading, Line, Progress };
    Kind kind;
    std::shared_ptr<ImageJob> job;  // Image
    std::string text;               // Heading, Line
    std::int32_t position = 0;      // Progress: the bar's value
  };

  void Stored(Subfolder folder, const FileName& name, const WriteResult& result,
              const std::string& line, const char* not_converted = nullptr);
  // Performs the window operations now, or queues them behind the images in conversion.
  void Emit(Pending entry);
  void Perform(Pending& entry);
  void WriteImage(ImageJob& job);
  // Writes an image too large to convert in memory (`stream`: the reader it is read from,
  // moved past what is left of it afterwards), logs and counts it.
  void WriteLarge(ByteSource& source, const LargeImage& image, Subfolder folder,
                  const std::string& stem, const std::string& line, StreamSource* stream = nullptr);
  // Performs the entries at the head of the queue that are ready; waits for the image at
  // the head while more than `images` images, or too many entries, are pending.
  void Flush(std::size_t images);

  // Images in conversion at most: enough to keep the workers busy while the walk reads the
  // next, few enough to bound the memory they hold.
  static constexpr std::size_t kImagesInFlight = 2;
  static constexpr int kConversionThreads = 2;
  // Window operations queued behind them at most, before the walk waits for the head.
  static constexpr std::size_t kPendingEntries = 4096;
  void ThrowIfStopRequested() const;
  // Counts an item whose file is about to be made. A project cannot hold more items than
  // kItemsBeyondSize and one for every kBytesPerItem bytes of its file: every real one
  // stores far more than that for each item (its pixels or sound, its name). Past that the
  // file is taken as damaged (a ReadError ends the walk), before a hostile file that packs
  // millions of empty frames into a compressed block makes millions of files.
  void CountItem();
  static constexpr std::int64_t kItemsBeyondSize = 16384;
  static constexpr std::int64_t kBytesPerItem = 16;
  std::int64_t items_ = 0;
  bool ClaimKey(NameKind kind, std::string_view key);
  std::string Claim(NameKind kind, std::string fragment, std::string_view separator,
                    std::string_view rest);

  WindowOperations& window_;
  ResourceOutput& output_;
  const std::atomic<bool>* stop_;
  StoredFileObserver* observer_;
  std::unordered_set<std::string> claims_[kNameKinds];
  // For each family of names `fragment~k + separator + rest`, the lowest k not yet known
  // to be taken (see Claim).
  std::unordered_map<std::string, int> next_suffix_[kNameKinds];
  std::int64_t written_ = 0;
  std::int64_t not_written_ = 0;
  std::int64_t size_ = 0;  // the file's size when it was opened: the bar's full scale
  int shift_ = 0;
  std::unique_ptr<ConversionWorkers> workers_;  // from the first StoreImage on
  std::deque<Pending> pending_;
  std::size_t pending_images_ = 0;
  bool pending_failed_ = false;
};

// The line added after an item whose file was not written in full.
std::string FailureLine(const WriteResult& result);

}  // namespace korvane
