#include "output_folder.h"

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

#include "file_locks.h"
#include "texts.h"

namespace korvane {

bool FileSink::WriteGathered(const struct iovec* pieces, int count) {
  for (int i = 0; i < count; ++i) {
    if (!Write(static_cast<const std::uint8_t*>(pieces[i].iov_base), pieces[i].iov_len)) {
      return false;
    }
  }
  return true;
}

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

// The bytes of one new file, written to its temporary name; remembers why a write failed.
class TemporaryFile final : public FileSink {
 public:
  TemporaryFile(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}

  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (stop_ && stop_->load(std::memory_order_relaxed)) {
      failure_ = {WriteFailure::Stopped, 0};
      return false;
    }
    while (count > 0) {
      const ssize_t n = ::write(fd_, data, count);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure_ = FailureFromError(errno);
        return false;
      }
      data += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool WriteGathered(const struct iovec* pieces, int count) override {
    if (stop_ && stop_->load(std::memory_order_relaxed)) {
      failure_ = {WriteFailure::Stopped, 0};
      return false;
    }
    while (count > 0) {
      const ssize_t n = ::writev(fd_, pieces, std::min(count, IOV_MAX));
      if (n < 0) {
        if (errno == EINTR) continue;
        failure_ = FailureFromError(errno);
        return false;
      }
      if (n == 0) {
        failure_ = {WriteFailure::Other, EIO};
        return false;
      }
      // Past the pieces written whole; one written in part is finished on its own.
      auto left = static_cast<std::size_t>(n);
      while (count > 0 && left >= pieces->iov_len) {
        left -= pieces->iov_len;
        ++pieces;
        --count;
      }
      if (left > 0) {
        if (!Write(static_cast<const std::uint8_t*>(pieces->iov_base) + left,
                   pieces->iov_len - left)) {
          return false;
        }
        ++pieces;
        --count;
      }
    }
    return true;
  }

  const WriteResult& failure() const { return failure_; }

 private:
  int fd_;
  const std::atomic<bool>* stop_;
  WriteResult failure_{WriteFailure::Other, EIO};
};

// Removes the temporary files that a killed run left in `directory`. A run holds each of
// its temporary files locked while it writes it, so a file whose lock can be taken belongs
// to no run that is still going.
void RemoveLeftovers(int directory) {
  const int listing_fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, OutputFolder::kTemporaryPrefix.size()) != OutputFolder::kTemporaryPrefix) {
      continue;
    }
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
bool PutInPlace(int directory, const std::string& temporary, const std::string& name,
                bool replacing) {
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

}  // namespace

const char* SubfolderName(Subfolder folder) {
  switch (folder) {
    case Subfolder::Loading: return texts::kFolderLoading;
    case Subfolder::Icon: return texts::kFolderIcon;
    case Subfolder::Sounds: return texts::kFolderSounds;
    case Subfolder::Sprites: return texts::kFolderSprites;
    case Subfolder::Backgrounds: return texts::kFolderBackgrounds;
  }
  return "";
}

WriteResult FailureFromError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return {WriteFailure::NoSpace, error};
    case EACCES:
    case EPERM:
    case EROFS: return {WriteFailure::NoAccess, error};
    case ENAMETOOLONG: return {WriteFailure::NameTooLong, error};
    case ENOENT:
    case ENOTDIR: return {WriteFailure::NoFolder, error};
    case EISDIR: return {WriteFailure::FolderInTheWay, error};
    case ELOOP: return {WriteFailure::LinkInTheWay, error};
    case EFBIG: return {WriteFailure::TooLarge, error};
    default: return {WriteFailure::Other, error};
  }
}

std::string FileName::Joined() const {
  std::string joined;
  joined.reserve(size());
  joined.append(first).append(second).append(third);
  return joined;
}

OutputFolder::OutputFolder(const std::string& path, const std::atomic<bool>* stop)
    : path_(path), stop_(stop) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    resource_failure_ = FailureFromError(errno);
  }
  resource_ = UniqueFd(::open(path.c_str(), kFolderFlags));
  if (!resource_ && resource_failure_.written()) {
    resource_failure_ = FolderFailure(AT_FDCWD, path.c_str(), errno);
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
  // The folder is made when its first item comes, and tried again with every later item
  // for as long as it cannot be had.
  WriteResult made;
  if (::mkdirat(resource_.get(), name, 0777) != 0 && errno != EEXIST) made = FailureFromError(errno);
  UniqueFd fd(::openat(resource_.get(), name, kFolderFlags));
  if (!fd) {
    failure = made.written() ? FolderFailure(resource_.get(), name, errno) : made;
    return -1;
  }
  RemoveLeftovers(fd.get());
  subfolders_[index] = std::move(fd);
  return subfolders_[index].get();
}

WriteResult OutputFolder::WriteFile(Subfolder folder, const FileName& name,
                                    const FileContent& content) noexcept {
  if (stop_ && stop_->load(std::memory_order_relaxed)) return {WriteFailure::Stopped, 0};
  WriteResult failure;
  const int directory = OpenSubfolder(folder, failure);
  if (directory < 0) return failure;
  if (name.size() > kLongestFileName) return {WriteFailure::NameTooLong, ENAMETOOLONG};
  try {
    const std::string joined = name.Joined();
    bool began = false;
    WriteResult result = Write(directory, joined, content, began, stop_);
    // The subfolder was removed since it was opened: it is made again, as it would be for
    // the first item, and the file tried once more.
    if (!began && result.failure == WriteFailure::NoFolder && result.error == ENOENT) {
      subfolders_[static_cast<int>(folder)].Reset();
      const int again = OpenSubfolder(folder, failure);
      if (again < 0) return failure;
      result = Write(again, joined, content, began, stop_);
    }
    return result;
  } catch (const std::bad_alloc&) {
    return {WriteFailure::Other, ENOMEM};
  }
}

WriteResult ResourceOutput::WriteResourceFolderFile(const FileName& /*name*/,
                                                    const FileContent& /*content*/) noexcept {
  return {WriteFailure::Other, ENOTSUP};
}

WriteResult OutputFolder::WriteResourceFolderFile(const FileName& name,
                                                  const FileContent& content) noexcept {
  if (!resource_) return resource_failure_;
  if (name.size() > kLongestFileName) return {WriteFailure::NameTooLong, ENAMETOOLONG};
  try {
    RemoveLeftovers(resource_.get());
    bool began = false;
    return Write(resource_.get(), name.Joined(), content, began, nullptr);
  } catch (const std::bad_alloc&) {
    return {WriteFailure::Other, ENOMEM};
  }
}

WriteResult OutputFolder::Write(int directory, const std::string& name,
                                const FileContent& content, bool& began,
                                const std::atomic<bool>* stop) {
  // What stands at the name now. A folder or a link is never replaced; a file is, unless
  // it is read-only or another program holds it locked: then it stays as it was. The
  // existing file stays open and locked until the new one has taken its place.
  UniqueFd existing;
  struct stat info {};
  if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode)) return {WriteFailure::FolderInTheWay, EISDIR};
    if (S_ISLNK(info.st_mode)) return {WriteFailure::LinkInTheWay, ELOOP};
    if (!S_ISREG(info.st_mode)) return {WriteFailure::Other, EEXIST};
    existing = UniqueFd(::openat(directory, name.c_str(),
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!existing) return FailureFromError(errno);
    if (!LockExclusive(existing.get())) return {WriteFailure::Locked, EAGAIN};
  } else if (errno != ENOENT) {
    return FailureFromError(errno);
  }

  // The temporary name: the prefix, this process and a serial number. A name left by an
  // earlier process of the same number is skipped.
  std::string temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    char digits[48];
    char* end = std::to_chars(digits, digits + 20, static_cast<long>(::getpid())).ptr;
    *end++ = '-';
    end = std::to_chars(end, digits + sizeof digits, temporary_serial_++).ptr;
    temporary.assign(kTemporaryPrefix).append(digits, end);
    fd = UniqueFd(::openat(directory, temporary.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return FailureFromError(errno);
  }
  if (!fd) return {WriteFailure::Other, EEXIST};
  if (!LockExclusive(fd.get())) {
    ::unlinkat(directory, temporary.c_str(), 0);
    return {WriteFailure::Other, errno};
  }

  began = true;
  TemporaryFile sink(fd.get(), stop);
  FileContent::Produced produced;
  try {
    produced = content.Produce(sink);
  } catch (...) {
    ::unlinkat(directory, temporary.c_str(), 0);
    return {WriteFailure::Other, ENOMEM};  // no memory for the writer's buffers
  }
  if (produced == FileContent::Produced::WriteFailed) {
    ::unlinkat(directory, temporary.c_str(), 0);
    return sink.failure();
  }
  if (!PutInPlace(directory, temporary, name, static_cast<bool>(existing))) {
    const int error = errno;
    ::unlinkat(directory, temporary.c_str(), 0);
    return FailureFromError(error);
  }
  if (produced == FileContent::Produced::Damaged) return {WriteFailure::Damaged, 0};
  return {};
}

}  // namespace korvane
