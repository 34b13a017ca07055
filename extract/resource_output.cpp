#include "resource_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <memory>
#include <new>

#include "images/bmp_writer.h"
#include "output_file.h"
#include "unique_fd.h"
#include "zlib_inflater.h"

namespace korvane {

std::string SafeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = byte == 0x2E || (byte >= 0x30 && byte <= 0x39) ||
                      (byte >= 0x41 && byte <= 0x7E && byte != 0x5C);
    if (!keep) c = '_';
  }
  return safe;
}

void CreateFolder(const std::string& path) noexcept { ::mkdir(path.c_str(), 0777); }

void CreateSubfolder(const std::string& path) noexcept {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return CreateFolder(path);
  try {
    const std::string parent = path.substr(0, slash);
    const UniqueFd holder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (holder) ::mkdirat(holder.get(), path.c_str() + slash + 1, 0777);
  } catch (...) {
    // Out of memory for the parent's path: the folder is not made.
  }
}

namespace {

constexpr std::uint64_t kLargestInflatedFile = std::numeric_limits<std::int32_t>::max();

// Validation pass: the number of bytes the block inflates to, or -1 when the stream is
// damaged or too large. Ends at the end of the stream or where the block's bytes run out.
std::int64_t CountInflatedBytes(ZlibInflater& inflater, std::uint8_t* scratch) {
  std::uint64_t total = 0;
  for (;;) {
    std::size_t produced = 0;
    const auto step = inflater.Inflate(scratch, kWritePiece, produced);
    total += produced;
    if (step == ZlibInflater::Step::Error || total > kLargestInflatedFile) return -1;
    if (step != ZlibInflater::Step::Output) return static_cast<std::int64_t>(total);
  }
}

// Writing pass: inflates again from the first byte and writes exactly `expected` bytes.
void WriteInflatedBytes(ZlibInflater& inflater, std::uint8_t* scratch, std::int64_t expected,
                        OutputFile& file) {
  std::int64_t written = 0;
  while (written < expected) {
    std::size_t produced = 0;
    const auto step = inflater.Inflate(scratch, kWritePiece, produced);
    produced = static_cast<std::size_t>(std::min<std::int64_t>(produced, expected - written));
    if (produced > 0 && !file.Write(scratch, produced)) return;  // the file keeps what it has
    written += static_cast<std::int64_t>(produced);
    if (step != ZlibInflater::Step::Output) return;
  }
}

}  // namespace

void InflateBlockToFile(const std::uint8_t* data, std::size_t count,
                        const std::string& path) noexcept {
  try {
    ZlibInflater inflater(data, count);
    if (!inflater.ok()) return;
    OutputFile file = OutputFile::Create(path);
    if (!file) return;
    const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(kWritePiece);
    const std::int64_t size = CountInflatedBytes(inflater, scratch.get());
    if (size <= 0 || !inflater.Reset()) return;  // damaged or empty: the file stays empty
    WriteInflatedBytes(inflater, scratch.get(), size, file);
  } catch (...) {
    // Out of memory for the scratch buffer: the file, if made, stays empty.
  }
}

void WriteBlockToFile(const std::uint8_t* data, std::size_t count,
                      const std::string& path) noexcept {
  try {
    OutputFile file = OutputFile::Create(path);
    if (file && count > 0) file.Write(data, count);
  } catch (...) {
    // Out of memory while splitting the path: no file is made.
  }
}

namespace {

class OutputFileSink final : public ByteSink {
 public:
  explicit OutputFileSink(OutputFile& file) : file_(file) {}
  bool Write(const std::uint8_t* data, std::size_t count) override {
    return file_.Write(data, count);
  }

 private:
  OutputFile& file_;
};

}  // namespace

void WriteBgraAsBmpFile(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                        std::int32_t height, const std::string& path) noexcept {
  try {
    OutputFile file = OutputFile::Create(path);
    if (!file) return;
    OutputFileSink sink(file);
    WriteBgraAsBmp(pixels, count, width, height, sink);  // a damaged image leaves it empty
  } catch (...) {
    // Out of memory for the row buffer: the file, if made, keeps what it has.
  }
}

}  // namespace korvane
