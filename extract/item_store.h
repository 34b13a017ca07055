#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "output_folder.h"
#include "project_reader.h"
#include "walk_observer.h"
#include "window_operations.h"

namespace korvane {

// The kinds of entry whose names are claimed, each within its own subfolder.
enum class NameKind { Sound, Sprite, Background };

// Thrown when the run was asked to stop; ends the walk like a failure, with what was
// written kept.
class StopRequested : public std::runtime_error {
 public:
  StopRequested() : std::runtime_error("interrupted") {}
};

// What every walk shares: the log, the names claimed, the files stored, the count and the
// progress bar. It is the only part of a walk that talks to the output and the window.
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

  // The bar: minimum 0, maximum the file's size, position 0; then the read position.
  void StartProgress(std::int64_t file_size);
  void SetProgress(std::int64_t read_position);

  std::int64_t written() const { return written_; }
  std::int64_t not_written() const { return not_written_; }
  // "Wyciągnięto N plik(ów.)", with ", nie zapisano M" when M > 0 items were not written
  // and ", przerwano" when the walk was cut short, then a full stop after either.
  std::string Summary(bool cut_short) const { return Summary(written_, not_written_, cut_short); }
  static std::string Summary(std::int64_t written, std::int64_t not_written, bool cut_short);

 private:
  void Stored(Subfolder folder, const FileName& name, const WriteResult& result,
              const std::string& line);
  void ThrowIfStopRequested() const;
  bool ClaimKey(NameKind kind, std::string_view key);
  std::string Claim(NameKind kind, std::string fragment, std::string_view separator,
                    std::string_view rest);

  WindowOperations& window_;
  ResourceOutput& output_;
  const std::atomic<bool>* stop_;
  StoredFileObserver* observer_;
  std::unordered_set<std::string> claims_[3];
  std::int64_t written_ = 0;
  std::int64_t not_written_ = 0;
  std::int64_t size_ = 0;  // the file's size when it was opened: the bar's full scale
  int shift_ = 0;
};

// The line added after an item whose file was not written in full.
std::string FailureLine(const WriteResult& result);

}  // namespace korvane
