// korvane-bench-floor [--one-pass] PROJECT OUTPUT_FOLDER: the least work that extracting a
// project takes, as the yardstick for korvane-cli. It walks the same fields, reads each block
// once into one reused buffer, inflates every compressed block with zlib twice (a counting
// pass, then the writing pass; with --one-pass once, writing as it inflates: the best a
// one-core zlib extractor can do), writes the output in pieces of 61440 bytes, and makes the same files under the same
// names. It leaves out everything that the extractor adds per item beyond that: creating the
// item's folder (the floor makes the six folders once, up front), locking, the path checks,
// the log and the progress bar. It runs at the scheduling priority the extractor takes, so
// neither gets a larger share of a busy machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "writing/resource_output.h"
#include "run/thread_priority.h"

namespace {

constexpr std::size_t kPiece = 61440;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// For a failed system call: adds what errno says.
[[noreturn]] void FailCall(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The project file read front to back through a 64 KiB buffer; blocks larger than what the
// buffer holds go straight from the file into the block buffer.
class Input {
 public:
  explicit Input(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) FailCall(std::string("cannot open ") + path);
  }
  ~Input() { ::close(fd_); }

  std::int32_t Int32() {
    std::uint8_t b[4];
    Take(b, 4);
    return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                     std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
  }

  void Skip(std::int64_t count) {
    const std::int64_t here = static_cast<std::int64_t>(end_ - at_);
    if (count <= here) {
      at_ += count;
      return;
    }
    if (::lseek(fd_, count - here, SEEK_CUR) < 0) FailCall("seek");
    at_ = end_ = 0;
  }

  void SkipString() { Skip(Length()); }

  std::string Name() {
    std::string name(static_cast<std::size_t>(Length()), '\0');
    Take(reinterpret_cast<std::uint8_t*>(name.data()), name.size());
    return name;
  }

  // Reads a block into `block`, which grows to the largest block seen and is then reused.
  std::size_t Block(std::unique_ptr<std::uint8_t[]>& block, std::size_t& capacity) {
    const auto length = static_cast<std::size_t>(Length());
    if (length > capacity) {
      block.reset();
      block = std::make_unique_for_overwrite<std::uint8_t[]>(length);
      capacity = length;
    }
    Take(block.get(), length);
    return length;
  }

 private:
  std::int32_t Length() {
    const std::int32_t n = Int32();
    if (n < 0) Fail("negative length");
    return n;
  }

  void Take(std::uint8_t* out, std::size_t count) {
    const std::size_t buffered = std::min(count, end_ - at_);
    std::memcpy(out, buffer_ + at_, buffered);
    at_ += buffered;
    out += buffered;
    count -= buffered;
    if (count == 0) return;
    if (count >= sizeof buffer_) {
      ReadFully(out, count);
      return;
    }
    end_ = 0;
    while (end_ < count) {
      const ssize_t n = ::read(fd_, buffer_ + end_, sizeof buffer_ - end_);
      if (n <= 0) Fail("the project file ends too soon");
      end_ += static_cast<std::size_t>(n);
    }
    std::memcpy(out, buffer_, count);
    at_ = count;
  }

  void ReadFully(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      const ssize_t n = ::read(fd_, out, count);
      if (n <= 0) Fail("the project file ends inside a block");
      out += n;
      count -= static_cast<std::size_t>(n);
    }
  }

  int fd_;
  std::uint8_t buffer_[64 * 1024];
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

void WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) FailCall("write");
    data += n;
    count -= static_cast<std::size_t>(n);
  }
}

class Output {
 public:
  Output(std::string prefix, bool one_pass) : prefix_(std::move(prefix)), one_pass_(one_pass) {}

  // Counting pass, then the writing pass, each with the zlib stream over the whole block;
  // or, with one_pass, the writing pass alone.
  void Inflated(const std::uint8_t* data, std::size_t count, const std::string& path) {
    const int fd = Create(path);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) Fail("inflateInit");
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(count);
    std::uint64_t total = 0;
    int status = Z_OK;
    while (status == Z_OK) {
      zs.next_out = scratch_;
      zs.avail_out = kPiece;
      status = inflate(&zs, Z_NO_FLUSH);
      total += kPiece - zs.avail_out;
      if (one_pass_) WriteAll(fd, scratch_, kPiece - zs.avail_out);
    }
    if (status == Z_STREAM_END && !one_pass_) {
      inflateReset(&zs);
      zs.next_in = const_cast<Bytef*>(data);
      zs.avail_in = static_cast<uInt>(count);
      for (std::uint64_t written = 0; written < total;) {
        zs.next_out = scratch_;
        zs.avail_out = kPiece;
        inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = kPiece - zs.avail_out;
        WriteAll(fd, scratch_, produced);
        written += produced;
      }
    }
    inflateEnd(&zs);
    ::close(fd);
  }

  void Raw(const std::uint8_t* data, std::size_t count, const std::string& path) {
    const int fd = Create(path);
    WriteAll(fd, data, count);
    ::close(fd);
  }

  const std::string& prefix() const { return prefix_; }

 private:
  static int Create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) FailCall("cannot create " + path);
    return fd;
  }

  std::string prefix_;
  bool one_pass_;
  std::uint8_t scratch_[kPiece];
};

void Walk(Input& in, Output& out) {
  std::unique_ptr<std::uint8_t[]> block;
  std::size_t capacity = 0;
  auto inflate_to = [&](const std::string& relative) {
    const std::size_t n = in.Block(block, capacity);
    out.Inflated(block.get(), n, out.prefix() + relative);
  };
  using korvane::SafeFileName;

  in.Skip(112);
  if (in.Int32() == 2) {
    if (in.Int32() != -1) inflate_to("Obrazy z loadingu/BackLoadingBar.bmp");
    if (in.Int32() != -1) inflate_to("Obrazy z loadingu/FrontLoadingBar.bmp");
  }
  if (in.Int32() != 0 && in.Int32() != -1) inflate_to("Obrazy z loadingu/LoadingImage.bmp");
  in.Skip(12);
  const std::size_t icon = in.Block(block, capacity);
  out.Raw(block.get(), icon, out.prefix() + "Ikona/ikona.ico");

  in.Skip(16);
  in.SkipString();
  in.Skip(12);
  in.SkipString();
  for (std::int32_t pairs = in.Int32(), i = 0; i < pairs; ++i) {
    in.SkipString();
    in.SkipString();
  }
  for (std::int32_t entries = in.Int32(), i = 0; i < entries; ++i) in.SkipString();
  in.Skip(16);

  // A section's entries: a count, then each behind a flag; a present one is read by
  // `read_entry`, given its name made safe.
  const auto for_each_entry = [&](const auto& read_entry) {
    for (std::int32_t entries = in.Int32(), i = 0; i < entries; ++i) {
      if (in.Int32() != 0) read_entry(SafeFileName(in.Name()));
    }
  };

  for_each_entry([&](const std::string& name) {
    in.Skip(8);
    in.SkipString();
    const std::string stored = SafeFileName(in.Name());
    if (in.Int32() != 0) inflate_to("Soundy/" + name + "--" + stored);
    in.Skip(24);
  });

  in.Skip(4);
  for_each_entry([&](const std::string& name) {
    in.Skip(56);
    for (std::int32_t slots = in.Int32(), slot = 0; slot < slots; ++slot) {
      if (in.Int32() != -1) inflate_to("Sprity/" + name + "_" + std::to_string(slot) + ".bmp");
    }
  });

  in.Skip(4);
  for_each_entry([&](const std::string& name) {
    in.Skip(52);
    for (std::int32_t images = in.Int32(), image = 0; image < images; ++image) {
      if (in.Int32() != -1) inflate_to("Backgroundy/" + name + ".bmp");
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bool one_pass = argc > 1 && std::strcmp(argv[1], "--one-pass") == 0;
  if (one_pass) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvane-bench-floor [--one-pass] PROJECT OUTPUT_FOLDER\n");
    return 2;
  }
  korvane::RaiseThreadPriority();
  try {
    const std::string project = argv[1];
    const std::size_t slash = project.rfind('/');
    const std::string folder = std::string(argv[2]) + "/" +
                               (slash == std::string::npos ? project : project.substr(slash + 1)) +
                               "_(zasoby)";
    for (const char* sub : {"", "/Obrazy z loadingu", "/Ikona", "/Soundy", "/Sprity", "/Backgroundy"}) {
      if (::mkdir((folder + sub).c_str(), 0777) != 0 && errno != EEXIST) FailCall("mkdir " + folder + sub);
    }
    Input in(argv[1]);
    Output out(folder + "/", one_pass);
    Walk(in, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane-bench-floor: %s\n", e.what());
    return 1;
  }
  return 0;
}
