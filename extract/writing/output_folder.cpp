#include "writing/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <charconv>
#include <new>
#include <utility>

#include "reading/file_locks.h"
#include "common/stop_request.h"
#include "common/texts.h"

namespace korvane {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why a folder could not be opened: a symbolic link in its place is named as such (the
// open refuses it with ENOTDIR or ELOOP, which would otherwise read as a missing folder).
WriteResult FolderFailure(int parent, const char* name, int error) {
  struct stat info {};
  if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return {WriteFailure::LinkInTheWay, ELOOP};
  }
  return FailureFromError(error);
}

// The bytes of one new file, written to its descriptor; remembers why a write failed.
// With a budget, every byte counts against the run's bytes written: a write that would
// pass it is refused as damaged data, as no real project comes near it (see
// OutputFolder::SetWriteBudget).
class TemporaryFile : public FileSink {
 public:
  TemporaryFile(int fd, const std::atomic<bool>* stop, std::uint64_t* spent = nullptr,
                std::uint64_t budget = UINT64_MAX)
      : fd_(fd), stop_(stop), spent_(spent), budget_(budget) {}

  bool Write(const std::uint8_t* data, std::size_t count) override {
    const struct iovec piece = {const_cast<std::uint8_t*>(data), count};
    return Admit(count) && Put(&piece, 1, -1);
  }

  bool WriteGathered(const struct iovec* pieces, int count) override {
    return Admit(Total(pieces, count)) && Put(pieces, count, -1);
  }

  bool WriteGatheredAt(std::uint64_t offset, const struct iovec* pieces, int count) override {
    return Admit(Total(pieces, count)) && Put(pieces, count, static_cast<off_t>(offset));
  }

  const WriteResult& failure() const { return failure_; }
  // The bytes counted against the budget by this file.
  std::uint64_t admitted() const { return admitted_; }
  // Whether any byte was given to the file.
  bool holds_bytes() const { return holds_bytes_; }

 private:
  // Whether `count` more bytes may be written: not after a request to stop, nor past the
  // budget. They are counted as written from here on.
  bool Admit(std::size_t count) {
    if (StopRequested(stop_)) {
      failure_ = {WriteFailure::Stopped, 0};
      return false;
    }
    if (spent_) {
      if (count > budget_ - std::min(*spent_, budget_)) {
        failure_ = {WriteFailure::Damaged, 0};
        return false;
      }
      *spent_ += count;
      admitted_ += count;
    }
    if (count > 0) holds_bytes_ = true;
    return true;
  }
  static std::size_t Total(const struct iovec* pieces, int count) {
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
    return total;
  }

  // Writes the pieces in order at `offset`, or where the file's position stands (-1).
  bool Put(const struct iovec* pieces, int count, off_t offset) {
    for (;;) {
      while (count > 0 && pieces->iov_len == 0) {  // nothing to write
        ++pieces;
        --count;
      }
      if (count == 0) return true;
      const int n_pieces = std::min(count, IOV_MAX);
      const ssize_t n = offset < 0 ? ::writev(fd_, pieces, n_pieces)
                                   : ::pwritev(fd_, pieces, n_pieces, offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure_ = FailureFromError(errno);
        return false;
      }
      if (n == 0) {
        failure_ = {WriteFailure::Other, EIO};
        return false;
      }
      if (offset >= 0) offset += n;
      // Past the pieces written whole; the rest of one written in part goes on its own.
      auto left = static_cast<std::size_t>(n);
      while (count > 0 && left >= pieces->iov_len) {
        left -= pieces->iov_len;
        ++pieces;
        --count;
      }
      if (left > 0) {
        const struct iovec rest = {static_cast<std::uint8_t*>(pieces->iov_base) + left,
                                   pieces->iov_len - left};
        if (!Put(&rest, 1, offset)) return false;
        if (offset >= 0) offset += static_cast<off_t>(rest.iov_len);
        ++pieces;
        --count;
      }
    }
  }

  int fd_;
  const std::atomic<bool>* stop_;
  std::uint64_t* spent_;
  std::uint64_t budget_;
  std::uint64_t admitted_ = 0;
  bool holds_bytes_ = false;
  WriteResult failure_{WriteFailure::Other, EIO};
};

// A scratch file: a file with no name, held open, written like an item's file. Its bytes
// count against the budget while it lasts and are given back when it goes with them: it
// holds one item's stored form, which either stays within the budget or is cut off there,
// and then the file made from it counts for itself.
class Scratch final : public ScratchFile {
 public:
  Scratch(UniqueFd fd, const std::atomic<bool>* stop, std::uint64_t* spent, std::uint64_t budget)
      : fd_(std::move(fd)), spent_(spent), sink_(fd_.get(), stop, spent, budget) {}
  ~Scratch() override { *spent_ -= std::min(*spent_, sink_.admitted()); }

  int fd() const override { return fd_.get(); }
  const WriteResult& failure() const override { return sink_.failure(); }
  bool Write(const std::uint8_t* data, std::size_t count) override {
    return sink_.Write(data, count);
  }
  bool WriteGathered(const struct iovec* pieces, int count) override {
    return sink_.WriteGathered(pieces, count);
  }
  bool WriteGatheredAt(std::uint64_t offset, const struct iovec* pieces, int count) override {
    return sink_.WriteGatheredAt(offset, pieces, count);
  }

 private:
  UniqueFd fd_;
  std::uint64_t* spent_;
  TemporaryFile sink_;
};

// Whether `name` is one that a run gives its temporary files: the prefix, a process id,
// '-' and a serial number, or "linked-" and a number (LinkUnnamed). Nothing else is ever
// removed as a leftover, whatever it begins with.
bool IsTemporaryName(std::string_view name) {
  const auto digits = [&name] {
    std::size_t n = 0;
    while (n < name.size() && name[n] >= '0' && name[n] <= '9') ++n;
    name.remove_prefix(n);
    return n > 0;
  };
  const auto skip = [&name](std::string_view part) {
    if (name.substr(0, part.size()) != part) return false;
    name.remove_prefix(part.size());
    return true;
  };
  if (!skip(OutputFolder::kTemporaryPrefix) || !digits() || !skip("-")) return false;
  skip("linked-");
  return digits() && name.empty();
}

// Removes the temporary files that a killed run left in `directory`. A run holds each of
// its temporary files locked while it writes it, so a file whose lock can be taken belongs
// to no run that is still going. A link is never followed, and only a regular file is
// removed.
void RemoveLeftovers(int directory) {
  const int listing_fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const UniqueFd fd(::openat(directory, entry->d_name,
                               O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && LockExclusive(fd.get())) {
      ::unlinkat(directory, entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

// Gives the complete file at `temporary` the name `name`. A file already at that name is
// exchanged with it in one step and then removed from its new, temporary name, so the name
// never stands empty and never holds a partial file. The exchange rather than a plain
// rename over the old file: ext4 takes a rename over an existing file as a sign that the
// file is being replaced and writes the new one to disk then and there, which made a run
// into a folder that held an earlier run's files many times slower than the first.
//
// With `only_new`, nothing at the name is replaced: a rename that refuses a taken name, or
// where the file system has none, a hard link (which fails on a taken name) and the
// temporary name removed.
bool PutInPlace(int directory, const std::string& temporary, const std::string& name,
                bool replacing, bool only_new) {
  if (only_new) {
    if (::renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::linkat(directory, temporary.c_str(), directory, name.c_str(), 0) != 0) return false;
    ::unlinkat(directory, temporary.c_str(), 0);
    return true;
  }
  if (replacing) {
    if (::renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_EXCHANGE) == 0) {
      ::unlinkat(directory, temporary.c_str(), 0);  // the earlier file, now under this name
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOENT) return false;
    // A file system without the exchange, or the old file gone meanwhile: a plain rename.
  }
  return ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0;
}

// Gives the unnamed file `fd` the name `name` in `directory`. Linking a descriptor
// (AT_EMPTY_PATH) needs a privilege most runs lack; its /proc path needs none. A file that
// appeared at the name since it was found free is replaced, as a rename would: the unnamed
// file is linked under a temporary name and renamed over it.
//
// `by_descriptor` is cleared once linking by descriptor is refused, so that a run without the
// privilege tries the /proc path first and spends one call on each file, not two.
//
// With `only_new`, a taken name fails the link (EEXIST) and is left as it is.
bool LinkUnnamed(int fd, int directory, const std::string& name, bool& by_descriptor,
                 bool only_new) {
  bool taken = false;  // something stands at the name
  if (by_descriptor) {
    if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    taken = errno == EEXIST;
    if (errno == ENOENT || errno == EPERM) by_descriptor = false;
  }
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (!taken) {
    if (::linkat(AT_FDCWD, path, directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  if (only_new) {
    errno = EEXIST;
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    char temporary[80];
    std::snprintf(temporary, sizeof temporary, "%.*s%ld-linked-%d",
                  static_cast<int>(OutputFolder::kTemporaryPrefix.size()),
                  OutputFolder::kTemporaryPrefix.data(), static_cast<long>(::getpid()), attempt);
    if (::linkat(AT_FDCWD, path, directory, temporary, AT_SYMLINK_FOLLOW) != 0 &&
        ::linkat(fd, "", directory, temporary, AT_EMPTY_PATH) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::renameat(directory, temporary, directory, name.c_str()) == 0) return true;
    const int error = errno;
    ::unlinkat(directory, temporary, 0);
    errno = error;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

OutputFolder::OutputFolder(const std::string& path, const std::atomic<bool>* stop,
                           bool spare_files)
    : stop_(stop), spares_(spare_files ? std::make_unique<SpareFiles>() : nullptr) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    resource_failure_ = FailureFromError(errno);
  }
  resource_ = UniqueFd(::open(path.c_str(), kFolderFlags));
  if (!resource_ && resource_failure_.written()) {
    resource_failure_ = FolderFailure(AT_FDCWD, path.c_str(), errno);
  }
  // What a killed run left under a temporary name goes now, in the resource folder and in
  // every subfolder already there, whether or not this run writes into it: where the file
  // system refuses unnamed files, a run of other options in the same folder still clears
  // it. A subfolder that is a link is not opened.
  if (!resource_) return;
  RemoveLeftovers(resource_.get());
  for (int index = 0; index < kSubfolderCount; ++index) {
    const UniqueFd subfolder(
        ::openat(resource_.get(), SubfolderName(static_cast<Subfolder>(index)), kFolderFlags));
    if (subfolder) RemoveLeftovers(subfolder.get());
  }
}

int OutputFolder::OpenSubfolder(Subfolder folder, WriteResult& failure) {
  const auto index = static_cast<int>(folder);
  if (subfolders_[index]) return subfolders_[index].get();
  if (!resource_) {
    failure = resource_failure_;
    return -1;
  }
  const char* name = SubfolderName(folder);
  int parent = resource_.get();
  if (folder == Subfolder::RoomTilesets) {
    // Made inside the rooms' folder as opened (never through a link at either name).
    parent = OpenSubfolder(Subfolder::Rooms, failure);
    if (parent < 0) return -1;
    name = texts::kFolderRoomTilesetsOwn;
  }
  // The folder is made when its first item comes, and tried again with every later item
  // for as long as it cannot be had. Its inode is not one a spare file holds.
  if (spares_) spares_->Release();
  WriteResult made;
  const bool created = ::mkdirat(parent, name, 0777) == 0;
  if (!created && errno != EEXIST) made = FailureFromError(errno);
  UniqueFd fd(::openat(parent, name, kFolderFlags));
  if (!fd) {
    failure = made.written() ? FolderFailure(parent, name, errno) : made;
    return -1;
  }
  subfolders_[index] = std::move(fd);
  made_by_run_[index] = created;
  return subfolders_[index].get();
}

WriteResult OutputFolder::WriteFile(Subfolder folder, const FileName& name,
                                    const FileContent& content) noexcept {
  if (StopRequested(stop_)) return {WriteFailure::Stopped, 0};
  WriteResult failure;
  const int directory = OpenSubfolder(folder, failure);
  if (directory < 0) return failure;
  if (name.size() > kLongestFileName) return {WriteFailure::NameTooLong, ENAMETOOLONG};
  try {
    const std::string joined = name.Joined();
    bool began = false;
    WriteResult result = Write(directory, joined, content, began, stop_, true,
                               made_by_run_[static_cast<int>(folder)]);
    // The subfolder was removed since it was opened: it is made again, as it would be for
    // the first item, and the file tried once more.
    if (!began && result.failure == WriteFailure::NoFolder && result.error == ENOENT) {
      if (spares_) spares_->Release();  // no spare is made in the old handle from here on
      subfolders_[static_cast<int>(folder)].Reset();
      const int again = OpenSubfolder(folder, failure);
      if (again < 0) return failure;
      result = Write(again, joined, content, began, stop_, true,
                     made_by_run_[static_cast<int>(folder)]);
    }
    return result;
  } catch (const std::bad_alloc&) {
    return {WriteFailure::Other, ENOMEM};
  }
}

WriteResult OutputFolder::WriteResourceFolderFile(const FileName& name,
                                                  const FileContent& content) noexcept {
  return WriteInResourceFolder(name, content, nullptr, false);
}

WriteResult OutputFolder::WriteNewResourceFolderFile(const FileName& name,
                                                     const FileContent& content) noexcept {
  return WriteInResourceFolder(name, content, nullptr, false, true);
}

WriteResult OutputFolder::WriteResourceFolderItem(const FileName& name,
                                                  const FileContent& content) noexcept {
  if (StopRequested(stop_)) return {WriteFailure::Stopped, 0};
  return WriteInResourceFolder(name, content, stop_, true);
}

WriteResult OutputFolder::WriteInResourceFolder(const FileName& name, const FileContent& content,
                                                const std::atomic<bool>* stop,
                                                bool budgeted, bool only_new) noexcept {
  if (!resource_) return resource_failure_;
  if (name.size() > kLongestFileName) return {WriteFailure::NameTooLong, ENAMETOOLONG};
  try {
    bool began = false;
    return Write(resource_.get(), name.Joined(), content, began, stop, budgeted, false, only_new);
  } catch (const std::bad_alloc&) {
    return {WriteFailure::Other, ENOMEM};
  }
}

// A new file under a temporary name in `directory`: the prefix, this process and a serial
// number. A name left by an earlier process of the same number is skipped.
UniqueFd OutputFolder::CreateTemporary(int directory, mode_t mode, std::string& name,
                                       WriteResult& failure) {
  if (spares_) spares_->Release();  // the inode it takes is not one a spare holds
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[48];
    char* end = std::to_chars(digits, digits + 20, static_cast<long>(::getpid())).ptr;
    *end++ = '-';
    end = std::to_chars(end, digits + sizeof digits, temporary_serial_++).ptr;
    name.assign(kTemporaryPrefix).append(digits, end);
    UniqueFd fd(::openat(directory, name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) return fd;
    if (errno != EEXIST) {
      failure = FailureFromError(errno);
      return {};
    }
  }
  failure = {WriteFailure::Other, EEXIST};
  return {};
}

WriteResult OutputFolder::Write(int directory, const std::string& name,
                                const FileContent& content, bool& began,
                                const std::atomic<bool>* stop, bool budgeted,
                                bool folder_made_by_run, bool only_new) {
  // What stands at the name now. A folder or a link is never replaced; a file is, unless
  // it is read-only or another program holds it locked: then it stays as it was. The
  // existing file stays open and locked until the new one has taken its place.
  //
  // In a folder this run made, no name is taken but by this run's own files, whose names
  // are claimed once each: the file is new, and is made unnamed without looking (a name
  // looked up in a large folder costs as much as the link that gives it). Should another
  // program have put anything at the name since, the link finds it and the unnamed file
  // replaces it by a rename, which never follows a link and never replaces a folder.
  UniqueFd existing;
  struct stat info {};
  const bool spares = spares_ && folder_made_by_run;
  if (folder_made_by_run && unnamed_files_) {
    // New: nothing to look at.
  } else if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode)) return {WriteFailure::FolderInTheWay, EISDIR};
    if (S_ISLNK(info.st_mode)) return {WriteFailure::LinkInTheWay, ELOOP};
    if (!S_ISREG(info.st_mode) || only_new) return {WriteFailure::Other, EEXIST};
    existing = UniqueFd(::openat(directory, name.c_str(),
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!existing) return FailureFromError(errno);
    if (!LockExclusive(existing.get())) return {WriteFailure::Locked, EAGAIN};
  } else if (errno != ENOENT) {
    return FailureFromError(errno);
  }

  // A new name: the file is made unnamed (O_TMPFILE) and linked in when complete, so that
  // it needs neither a temporary name, nor a lock against other runs' clean-up, nor a
  // rename, and a killed run leaves nothing behind. Where the file system refuses unnamed
  // files, and over an existing file (which is exchanged in one step), a temporary name.
  std::string temporary;  // empty while the file is unnamed
  WriteResult failure;
  UniqueFd fd;
  if (spares_ && !spares) spares_->Release();  // a file made here takes an inode of its own
  if (!existing && unnamed_files_) {
    if (spares) fd = spares_->Take(directory);
    if (!fd) fd = UniqueFd(::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!fd && spares_ &&
        (errno == ENOSPC || errno == EDQUOT || errno == EMFILE || errno == ENFILE)) {
      // Perhaps the inodes or descriptors the spares hold: the file is tried again without
      // them, as a run without spares would have made it.
      spares_->Release();
      fd = UniqueFd(::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    }
    if (!fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) unnamed_files_ = false;
  }
  if (!fd) {
    fd = CreateTemporary(directory, 0666, temporary, failure);
    if (!fd) return failure;
    if (!LockExclusive(fd.get())) {
      ::unlinkat(directory, temporary.c_str(), 0);
      return {WriteFailure::Other, errno};
    }
  }
  const auto discard = [&] {
    if (!temporary.empty()) ::unlinkat(directory, temporary.c_str(), 0);
  };

  began = true;
  TemporaryFile sink(fd.get(), stop, budgeted ? &spent_ : nullptr, budget_);
  FileContent::Produced produced;
  try {
    produced = content.Produce(sink);
  } catch (...) {
    discard();
    return {WriteFailure::Other, ENOMEM};  // no memory for the writer's buffers
  }
  if (produced == FileContent::Produced::NotEncoded) {
    discard();
    return {WriteFailure::Other, ENOMEM};  // no memory for the encoder
  }
  // Past the write budget: damaged data, an empty file like any other.
  if (produced == FileContent::Produced::WriteFailed &&
      sink.failure().failure == WriteFailure::Damaged) {
    produced = FileContent::Produced::Damaged;
  }
  if (produced == FileContent::Produced::WriteFailed ||
      produced == FileContent::Produced::SourceFailed) {
    discard();
    return produced == FileContent::Produced::WriteFailed ? sink.failure()
                                                          : WriteResult{WriteFailure::NotRead, 0};
  }
  // A stream found damaged on the way may have left bytes before the damage.
  if (produced == FileContent::Produced::Damaged && ::ftruncate(fd.get(), 0) != 0) {
    const int error = errno;
    discard();
    return FailureFromError(error);
  }
  if (temporary.empty()) {
    if (!LinkUnnamed(fd.get(), directory, name, link_by_descriptor_, only_new)) {
      return FailureFromError(errno);
    }
    if (spares) spares_->CloseBehind(std::move(fd));
  } else if (!PutInPlace(directory, temporary, name, static_cast<bool>(existing), only_new)) {
    const int error = errno;
    discard();
    return FailureFromError(error);
  }
  if (produced == FileContent::Produced::Damaged) return {WriteFailure::Damaged, 0};
  WriteResult written;
  written.empty = !sink.holds_bytes();
  return written;
}

std::unique_ptr<ScratchFile> OutputFolder::OpenScratch(Subfolder folder,
                                                       WriteResult& failure) noexcept {
  const int directory = OpenSubfolder(folder, failure);
  if (directory < 0) return nullptr;
  if (spares_) spares_->Release();  // the inode it takes is not one a spare holds
  try {
    // Unnamed from the start where the file system allows it; otherwise a temporary name,
    // removed at once (the descriptor keeps the file).
    UniqueFd fd(::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) {
      std::string temporary;
      fd = CreateTemporary(directory, 0600, temporary, failure);
      if (!fd) return nullptr;
      ::unlinkat(directory, temporary.c_str(), 0);
    }
    return std::make_unique<Scratch>(std::move(fd), stop_, &spent_, budget_);
  } catch (const std::bad_alloc&) {
    failure = {WriteFailure::Other, ENOMEM};
    return nullptr;
  }
}

}  // namespace korvane
