#include "scratch.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string_view>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/texts.h"

namespace korvane::hostile {
namespace fs = std::filesystem;

namespace {

std::string ScratchBase() {
  struct stat info {};
  if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) &&
      ::access("/dev/shm", W_OK | X_OK) == 0) {
    return "/dev/shm";
  }
  return fs::temp_directory_path().string();
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& tag)
    : TempDir(ScratchBase(), "korvane-" + tag + "-") {}

namespace {

struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// The names in a folder, read with getdents64 into a buffer on the stack: opendir()
// allocates 32 KiB each time, which under the sanitizers costs more than the run checked.
template <typename Visit>
void ForEachName(const std::string& folder, Visit visit) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const linux_dirent64*>(buffer + offset);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") visit(name, fd);
      offset += entry->d_reclen;
    }
  }
  ::close(fd);
}

constexpr off_t kLargestHeldFile = 64 << 20;

void ListFolder(const std::string& root, const std::string& relative, bool contents,
                std::map<std::string, TreeEntry>& tree) {
  std::vector<std::string> names;
  ForEachName(relative.empty() ? root : root + "/" + relative,
              [&](std::string_view name, int) { names.emplace_back(name); });
  for (const std::string& name : names) {
    const std::string below = relative.empty() ? name : relative + "/" + name;
    const std::string path = root + "/" + below;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    TreeEntry entry{'o', {}};
    if (S_ISLNK(info.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      entry = {'l', std::move(target)};
    } else if (S_ISDIR(info.st_mode)) {
      entry = {'d', {}};
    } else if (S_ISREG(info.st_mode)) {
      // A file too large to hold (a sparse project of several GiB) stands as its size and
      // modification time, which still show any change.
      entry = {'f', !contents ? std::string()
                    : info.st_size <= kLargestHeldFile
                        ? FileBytes(path)
                        : "<" + std::to_string(info.st_size) + " bytes, modified " +
                              std::to_string(info.st_mtim.tv_sec) + "." +
                              std::to_string(info.st_mtim.tv_nsec) + ">"};
    }
    const bool is_folder = entry.type == 'd';
    tree[below] = std::move(entry);
    if (is_folder) ListFolder(root, below, contents, tree);
  }
}

}  // namespace

std::map<std::string, TreeEntry> ListTree(const std::string& root, bool contents) {
  std::map<std::string, TreeEntry> tree;
  ListFolder(root, "", contents, tree);
  return tree;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void PutFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string FileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  // Sized once from fstat: growing the string piece by piece costs more than the read.
  struct stat info {};
  std::string bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(done + 65536);
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return bytes;
}

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  int own = -1;
  ForEachName("/proc/self/fd", [&](std::string_view name, int listing) {
    own = listing;
    fds.insert(std::atoi(std::string(name).c_str()));
  });
  fds.erase(own);
  return fds;
}

RunFolders::RunFolders(const std::string& tag, const std::string& project_name)
    : root(tag),
      project(project_folder + "/" + project_name),
      resource(output + "/" + project_name + texts::kResourceFolderSuffix) {
  ::mkdir(project_folder.c_str(), 0777);
  ::mkdir(output.c_str(), 0777);
}

}  // namespace korvane::hostile
