#pragma once

// The words every part of the output shares: the subfolders, why a file was not written,
// where its bytes go (sinks), what it is made of (contents), its name, and the resource
// folder as an interface that the real folder, tests and fuzzers provide.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>
#include <sys/uio.h>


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
  // NotEncoded: the encoder that makes the file's bytes (a PNG's, an animated WebP's) could
  // not be had, for want of memory; the file is not made, and the writer reports no memory.
  enum class Produced { Complete, Damaged, WriteFailed, SourceFailed, NotEncoded };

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
  // failed. NotEncoded: see above.
  virtual Produced Produce(FileSink& sink) const = 0;

 protected:
  ~FileContent() = default;
};

// A file an output makes as it writes it (a page, a document), a piece at a time: `write`
// writes all of it into the sink it is given and says whether every write succeeded. No
// block of the project lies behind it: its source is empty.
template <typename Write>
class MadeContent final : public FileContent {
 public:
  explicit MadeContent(Write write) : write_(std::move(write)) {}

  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override { return {}; }
  Produced Produce(FileSink& sink) const override {
    return write_(sink) ? Produced::Complete : Produced::WriteFailed;
  }

 private:
  Write write_;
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

}  // namespace korvane
