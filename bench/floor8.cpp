// korvane-bench-floor8 PROJECT OUTPUT_FOLDER: the least work that extracting a version-8.x
// project takes, as the yardstick for korvane-cli --all-versions. The project is mapped into
// memory; every compressed block that leads to media is inflated once, whole, into one reused
// buffer; sounds are written as stored and images as 32-bit BMP files (headers, then the rows
// in reverse order straight from the inflated buffer, gathered into few writes). It makes the
// same files under the same names, with the folders made once up front, and nothing else:
// no locking, no temporary names, no log, no progress bar.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "writing/resource_output.h"
#include "run/thread_priority.h"

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

struct Cursor {
  const std::uint8_t* at;
  const std::uint8_t* end;
  std::int32_t Int() {
    if (end - at < 4) Fail("ends inside a field");
    std::int32_t v;
    std::memcpy(&v, at, 4);
    at += 4;
    return v;
  }
  void Skip(std::int64_t n) {
    if (n < 0 || end - at < n) Fail("skip past the end");
    at += n;
  }
  std::string_view Bytes() {
    const std::int32_t n = Int();
    const auto* start = at;
    Skip(n);
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(n)};
  }
};

void Raw(const std::string& path, std::string_view data);

std::vector<std::uint8_t> inflated;

// Inflates `block` into `out` (grown as needed); returns the inflated size.
std::size_t InflateInto(std::string_view block, std::vector<std::uint8_t>& out) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
  z.avail_in = static_cast<uInt>(block.size());
  std::size_t size = 0;
  for (;;) {
    if (out.size() - size < (1 << 20)) out.resize(out.size() * 2 + (4 << 20));
    z.next_out = out.data() + size;
    z.avail_out = static_cast<uInt>(out.size() - size);
    const int status = inflate(&z, Z_NO_FLUSH);
    size = out.size() - z.avail_out;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) Fail("damaged block");
  }
  inflateEnd(&z);
  return size;
}

// Inflates the zlib block at the cursor into `inflated`; returns a cursor over it.
Cursor Inflate(Cursor& in) {
  const std::size_t size = InflateInto(in.Bytes(), inflated);
  return {inflated.data(), inflated.data() + size};
}

// A zlib block inside an inflated entry, inflated on its own and written whole.
void InflatedFile(Cursor& in, const std::string& path) {
  static std::vector<std::uint8_t> image;
  const std::size_t size = InflateInto(in.Bytes(), image);
  Raw(path, {reinterpret_cast<const char*>(image.data()), size});
}

void WriteAll(const std::string& path, const struct iovec* parts, int count) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create " + path);
  for (int i = 0; i < count;) {
    const int n = std::min(count - i, IOV_MAX);
    if (::writev(fd, parts + i, n) < 0) Fail("write " + path);
    i += n;
  }
  ::close(fd);
}

void Raw(const std::string& path, std::string_view data) {
  const struct iovec part{const_cast<char*>(data.data()), data.size()};
  WriteAll(path, &part, 1);
}

void Bmp(const std::string& path, std::int32_t w, std::int32_t h, std::string_view pixels) {
  std::uint8_t header[138] = {};
  auto put = [&](int at, std::uint32_t v) { std::memcpy(header + at, &v, 4); };
  header[0] = 'B';
  header[1] = 'M';
  put(2, static_cast<std::uint32_t>(138 + pixels.size()));
  put(10, 138);
  put(14, 124);
  put(18, static_cast<std::uint32_t>(w));
  put(22, static_cast<std::uint32_t>(h));
  header[26] = 1;
  header[28] = 32;
  put(30, 3);
  put(34, static_cast<std::uint32_t>(pixels.size()));
  put(38, 2835);  // 72 dpi, as korvane writes
  put(42, 2835);
  put(54, 0x00FF0000);
  put(58, 0x0000FF00);
  put(62, 0x000000FF);
  put(66, 0xFF000000);
  put(70, 0x73524742);
  put(122, 4);
  std::vector<struct iovec> parts{{header, sizeof header}};
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (std::int32_t y = h; y-- > 0;) {
    parts.push_back({const_cast<char*>(pixels.data()) + row * y, row});
  }
  WriteAll(path, parts.data(), static_cast<int>(parts.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvane-bench-floor8 PROJECT OUTPUT_FOLDER\n");
    return 2;
  }
  try {
    korvane::RaiseThreadPriority();
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) Fail("cannot open the project");
    const auto* base = static_cast<const std::uint8_t*>(
        ::mmap(nullptr, info.st_size, PROT_READ, MAP_PRIVATE, fd, 0));
    if (base == MAP_FAILED) Fail("mmap");
    ::madvise(const_cast<std::uint8_t*>(base), info.st_size, MADV_SEQUENTIAL);
    std::string name = argv[1];
    name = name.substr(name.rfind('/') + 1);
    const std::string root = std::string(argv[2]) + "/" + name + "_(zasoby)/";
    ::mkdir(root.c_str(), 0777);
    for (const char* folder : {"Obrazy z loadingu", "Ikona", "Soundy", "Sprity", "Backgroundy"}) {
      ::mkdir((root + folder).c_str(), 0777);
    }
    Cursor in{base, base + info.st_size};
    in.Skip(8 + 20 + 4);
    {
      Cursor s = Inflate(in);
      s.Skip(92);
      if (s.Int() == 2) {
        for (const char* file : {"BackLoadingBar.bmp", "FrontLoadingBar.bmp"}) {
          if (s.Int() != 0) InflatedFile(s, root + "Obrazy z loadingu/" + file);
        }
      }
      if (s.Int() != 0 && s.Int() != 0) {
        InflatedFile(s, root + "Obrazy z loadingu/LoadingImage.bmp");
      }
      s.Skip(12);
      Raw(root + "Ikona/ikona.ico", s.Bytes());
    }
    in.Skip(4);
    for (std::int32_t n = in.Int(); n-- > 0;) in.Bytes();  // triggers
    in.Skip(8 + 4);
    for (std::int32_t n = in.Int(); n-- > 0;) in.Bytes(), in.Bytes();  // constants
    in.Skip(8 + 4);
    for (std::int32_t n = in.Int(); n-- > 0;) {
      Cursor e = Inflate(in);
      if (e.Int() == 0) continue;
      const std::string sound = korvane::SafeFileName(e.Bytes());
      e.Skip(16);
      e.Bytes();
      const std::string stored = korvane::SafeFileName(e.Bytes());
      if (e.Int() != 0) Raw(root + "Soundy/" + sound + "--" + stored, e.Bytes());
    }
    in.Skip(4);
    for (std::int32_t n = in.Int(); n-- > 0;) {
      Cursor e = Inflate(in);
      if (e.Int() == 0) continue;
      const std::string sprite = korvane::SafeFileName(e.Bytes());
      e.Skip(20);
      for (std::int32_t i = 0, frames = e.Int(); i < frames; ++i) {
        e.Skip(4);
        const std::int32_t w = e.Int(), h = e.Int();
        if (w != 0 && h != 0) {
          Bmp(root + "Sprity/" + sprite + "_" + std::to_string(i) + ".bmp", w, h, e.Bytes());
        }
      }
    }
    in.Skip(4);
    for (std::int32_t n = in.Int(); n-- > 0;) {
      Cursor e = Inflate(in);
      if (e.Int() == 0) continue;
      const std::string background = korvane::SafeFileName(e.Bytes());
      e.Skip(8 + 4 + 4 + 24 + 4);
      const std::int32_t w = e.Int(), h = e.Int();
      if (w != 0 && h != 0) Bmp(root + "Backgroundy/" + background + ".bmp", w, h, e.Bytes());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane-bench-floor8: %s\n", e.what());
    return 1;
  }
  return 0;
}
