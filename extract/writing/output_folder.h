#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <sys/uio.h>

#include "writing/unique_fd.h"

namespace korvane {

// The subfolders of the resource folder, one for each kind of item.
// The first five hold the media every run writes; the others what --everything adds from
// the sections after the backgrounds.
enum class Subfolder {
  Loading,
  Icon,
  Sounds,
  Sprites,
  Backgrounds,
  Paths,
  Scripts,
  Fonts,
  Timelines,
  Objects,
  Rooms,
  Project,  // the game information, the resource tree and the project's other lists
  DataFiles,  // 5.x: the files a game carries inside the project, and their JSON files
  RoomTilesets,  // Roomy/tilesety: the tilesets of the rooms' maps and their images
};
inline constexpr int kSubfolderCount = 14;

// Its path below the resource folder ("Roomy/tilesety" for RoomTilesets, the one nested).
const char* SubfolderName(Subfolder folder);

// Why an item's file was not written in full.
enum class WriteFailure {
  None,            // written in full
  Damaged,         // the block's compressed data is damaged: the file was made empty
  NoSpace,         // ENOSPC, EDQUOT
  NoAccess,        // EACCES, EPERM, EROFS, or an existing file that is read-only
  NameTooLong,     // ENAMETOOLONG, or a name longer than any file name can be
  NoFolder,        // ENOENT, ENOTDIR
  FolderInTheWay,  // a folder stands where the file goes
  LinkInTheWay,    // a symbolic link stands where the file or a folder goes
  TooLarge,        // EFBIG
  Locked,          // another program holds the existing file locked
  Stopped,         // the run was asked to stop while the file was being written
  NotRead,         // the item's bytes could not be read to their end (a streamed source):
                   // no file was made, and the walk ends there
  Other,           // any other system error; `error` holds it
};

struct WriteResult {
  WriteFailure failure = WriteFailure::None;
  int error = 0;  // the system's error number behind the failure, where there is one
  bool empty = false;  // written, and holds no byte (an item stored empty)

  bool written() const { return failure == WriteFailure::None; }
};

// The failure that a system error number stands for.
WriteResult FailureFromError(int error);

// Where a file's bytes go while it is made.
class FileSink {
 public:
  virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
  // The `count` pieces, in order, as if each were written in turn; a sink that can writes
  // them with one call (writev), so that an image's rows go out straight from the block
  // they were read into, without being copied together first.
  virtual bool WriteGathered(const struct iovec* pieces, int count);
  // The `count` pieces, one after the other, at `offset` from the file's start, wherever
  // the writes before left off; the file grows to hold them. A sink that keeps no file
  // refuses it.
  virtual bool WriteGatheredAt(std::uint64_t offset, const struct iovec* pieces, int count);

 protected:
  ~FileSink() = default;
};

// Sees the bytes of a file's source as they are read, when the content is made from a
// stream rather than from bytes held in memory (recorders of what the walk wrote).
class SourceTap {
 public:
  virtual void Seen(const std::uint8_t* data, std::size_t count) = 0;

 protected:
  ~SourceTap() = default;
};

// What a file is made of: the block it comes from, in which form, and the steps that turn
// it into the file's bytes.
class FileContent {
 public:
  // Bgra: raw pixels, written as a 32-bit BMP.
  enum class Form { Zlib, Raw, Bgra };
  // SourceFailed: the bytes the file is made from could not be read to their end (a
  // streamed source); the file is not made, and the caller learns why from the source.
  enum class Produced { Complete, Damaged, WriteFailed, SourceFailed };

  virtual Form form() const = 0;
  // The stored bytes, when they are held in memory; empty for a content streamed from the
  // project as the file is made (streamed() true), whose bytes a tap can see instead.
  virtual std::span<const std::uint8_t> source() const = 0;
  virtual bool streamed() const { return false; }
  virtual void Tap(SourceTap* /*tap*/) const {}
  // Bgra: the width and height declared beside the pixels; 0 x 0 for the other forms.
  struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
  };
  virtual PixelSize pixel_size() const { return {}; }
  // Writes the file's bytes into `sink`. Damaged: the block could not be decoded; the file
  // is still made, empty, whatever was written before that was found. WriteFailed: a write
  // failed.
  virtual Produced Produce(FileSink& sink) const = 0;

 protected:
  ~FileContent() = default;
};

// A file name given in up to three pieces (a fragment, a separator, the rest), so that a
// name too long for any file system is refused without ever being joined.
struct FileName {
  std::string_view first{}, second{}, third{};

  std::size_t size() const { return first.size() + second.size() + third.size(); }
  std::string Joined() const;
};

// A file with no name in an item's subfolder, for an image too large to convert in memory:
// its stored form is put there first and converted from there. It goes when it is
// destroyed, and a killed run leaves nothing of it behind. Its writes count against the
// run's write budget like those of any file.
class ScratchFile : public FileSink {
 public:
  virtual ~ScratchFile() = default;
  virtual int fd() const = 0;
  // Why the last write failed.
  virtual const WriteResult& failure() const = 0;
};

// The longest file name the file systems we write to accept.
inline constexpr std::size_t kLongestFileName = 255;

// The resource folder as the walk writes into it. Every item's file goes through here, so
// tests and fuzzers can observe what is written by providing their own.
class ResourceOutput {
 public:
  virtual ~ResourceOutput() = default;

  // Makes the file `name` in `folder` from `content`. Never throws.
  virtual WriteResult WriteFile(Subfolder folder, const FileName& name,
                                const FileContent& content) noexcept = 0;

  // Makes the file `name` in the resource folder itself, beside the subfolders (the
  // manifest). An output that keeps no such files refuses it (ENOTSUP). Never throws.
  virtual WriteResult WriteResourceFolderFile(const FileName& name,
                                              const FileContent& content) noexcept;

  // The same for a file that is one of the run's items (--everything's gallery page): a
  // request to stop drops it, and its bytes count against the write budget as an item's
  // file's do. An output that keeps no such files refuses it (ENOTSUP). Never throws.
  virtual WriteResult WriteResourceFolderItem(const FileName& name,
                                              const FileContent& content) noexcept;

  // The most bytes the items' files (and scratch files) of this run may take together. An
  // item whose file would pass it is damaged: its file is made empty. Unlimited until set.
  virtual void SetWriteBudget(std::uint64_t /*bytes*/) {}

  // A scratch file in `folder`; null and the reason when none can be had (an output that
  // keeps no files: ENOTSUP). Never throws.
  virtual std::unique_ptr<ScratchFile> OpenScratch(Subfolder folder,
                                                   WriteResult& failure) noexcept;
};

// The real resource folder. It is created once at the start of a run and held open, as is
// each subfolder from its first item on, each opened without following a symbolic link, so
// that a link planted in the output tree, before the run or during it, cannot carry a file
// outside. What lies above the resource folder is the user's output folder and is followed
// as given.
//
// A file is written under a temporary name in its subfolder and renamed into place only
// once it is complete: a file already at the name (perhaps a hard link to a file elsewhere)
// is replaced, never written through; an interrupted run leaves no partial file under an
// item's name; an existing file keeps its content until the new one is complete. Temporary
// files are held locked while written, so those that a killed run left behind can be told
// from those of a run still going; the next run in the same resource folder removes them
// from it and from every subfolder there as it opens the folder, whatever it writes.
class OutputFolder final : public ResourceOutput {
 public:
  // Creates the resource folder at `path` (one level; it may exist already) and opens it.
  // Failures are kept and become the reason of every item that needs the folder.
  // `stop`, when given, is watched between the pieces of every write.
  explicit OutputFolder(const std::string& path, const std::atomic<bool>* stop = nullptr);

  WriteResult WriteFile(Subfolder folder, const FileName& name,
                        const FileContent& content) noexcept override;
  // Written as every item's file is, but even after a request to stop: it describes what
  // the stopped run left.
  WriteResult WriteResourceFolderFile(const FileName& name,
                                      const FileContent& content) noexcept override;
  WriteResult WriteResourceFolderItem(const FileName& name,
                                      const FileContent& content) noexcept override;
  void SetWriteBudget(std::uint64_t bytes) override { budget_ = bytes; }
  std::unique_ptr<ScratchFile> OpenScratch(Subfolder folder,
                                           WriteResult& failure) noexcept override;

  // Makes every new file under a temporary name first, as where the file system refuses
  // unnamed files: the way taken over an existing file, and the fallback.
  void UseNamedTemporaryFiles() { unnamed_files_ = false; }

  // The prefix of every temporary file's name.
  static constexpr std::string_view kTemporaryPrefix = ".korvane-part-";

 private:
  // The subfolder's handle, creating and opening it on first use; -1 and the reason when
  // it cannot be had.
  int OpenSubfolder(Subfolder folder, WriteResult& failure);
  // A file in the resource folder itself; `stop` and `budgeted` as for Write.
  WriteResult WriteInResourceFolder(const FileName& name, const FileContent& content,
                                    const std::atomic<bool>* stop, bool budgeted) noexcept;
  // `began` tells whether the file's content was produced (so a retry would repeat it).
  UniqueFd CreateTemporary(int directory, mode_t mode, std::string& name, WriteResult& failure);
  // `budgeted`: the bytes count against the write budget (every item's file).
  // `folder_made_by_run`: the folder was made by this run (see Write).
  WriteResult Write(int directory, const std::string& name, const FileContent& content,
                    bool& began, const std::atomic<bool>* stop, bool budgeted,
                    bool folder_made_by_run = false);

  const std::atomic<bool>* stop_;
  UniqueFd resource_;
  WriteResult resource_failure_;
  UniqueFd subfolders_[kSubfolderCount];
  bool made_by_run_[kSubfolderCount] = {};  // the subfolder did not exist before this run
  std::uint64_t temporary_serial_ = 0;
  // Whether new files are made unnamed (O_TMPFILE) and linked in; off once the file system
  // refuses, or for a test of the named way (UseNamedTemporaryFiles).
  bool unnamed_files_ = true;
  // Whether an unnamed file can be linked in by its descriptor (a privilege); else by its
  // /proc path.
  bool link_by_descriptor_ = true;
  std::uint64_t budget_ = UINT64_MAX;
  std::uint64_t spent_ = 0;  // bytes written to items' and scratch files so far
};

}  // namespace korvane
