#include "header_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "file_locks.h"
#include "texts.h"
#include "unique_fd.h"

namespace korvane {
namespace {

bool ReadFirstEightBytes(const std::string& path, std::uint8_t (&bytes)[8]) {
  // O_NONBLOCK: a FIFO under the project's name is refused at the first read instead of
  // hanging the open until some other program writes to it.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // A program that holds a write lock on the file keeps it from being read, as a program
  // that holds it open for writing does on the original platform.
  if (!fd || !LockShared(fd.get())) return false;
  std::size_t done = 0;
  while (done < sizeof bytes) {
    const ssize_t n = ::pread(fd.get(), bytes + done, sizeof bytes - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int32_t Int32At(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

}  // namespace

bool IsAcceptedVersion(std::int32_t version, AcceptedVersions accepted) {
  if (accepted == AcceptedVersions::Gm6Only) return version == kProjectVersion;
  // 520 has a layout of its own that is not known; it stays refused.
  switch (version) {
    case 500: case 510: case 530: case 600: case 701: case 800: case 810: return true;
    default: return false;
  }
}

HeaderCheck ReadProjectHeader(const std::string& path, AcceptedVersions accepted) {
  std::uint8_t bytes[8];
  if (!ReadFirstEightBytes(path, bytes)) return HeaderCheck::Unreadable;
  if (Int32At(bytes) != kProjectSignature) return HeaderCheck::NotAProject;
  if (!IsAcceptedVersion(Int32At(bytes + 4), accepted)) return HeaderCheck::UnsupportedVersion;
  return HeaderCheck::Valid;
}

HeaderCheck CheckProjectHeader(WindowOperations& window, const std::string& path,
                               AcceptedVersions accepted) {
  const HeaderCheck outcome = ReadProjectHeader(path, accepted);
  switch (outcome) {
    case HeaderCheck::Unreadable: window.SetStatus(texts::kUnreadable); break;
    case HeaderCheck::NotAProject: window.SetStatus(texts::kNotAProject); break;
    case HeaderCheck::UnsupportedVersion: window.SetStatus(texts::kUnsupportedVersion); break;
    case HeaderCheck::Valid: break;
  }
  return outcome;
}

}  // namespace korvane
