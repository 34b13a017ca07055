/*
 * Gets a Layout8 project read past entry blocks that stop the reading. ReadPassingDamagedBlocks
 * takes the place where the reading stopped, swaps that block's stream for an equally long one
 * from DeletedSlotStream, and has ReadFromMemory read the patched bytes. Each accepted pass builds
 * on the bytes of the one before, and since no block changes length, offsets in later readings
 * still match the file on disk. When a pass cannot be completed, the last accepted reading is
 * returned with its stop.
 */
#include "repair/block_passing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "common/unique_fd.h"

namespace korvane::repair {
namespace {

using project_file::Bytes;
using project_file::ModelReading;
using project_file::Part;

// The replacement stream is a deleted slot, so it goes only into these sections; a stop in some
// other part ends the passing loop.
bool InSectionOfEntries(Part part) {
  switch (part) {
    case Part::Triggers:
    case Part::Sounds:
    case Part::Sprites:
    case Part::Backgrounds:
    case Part::Paths:
    case Part::Scripts:
    case Part::Fonts:
    case Part::Timelines:
    case Part::Objects:
    case Part::Rooms:
    case Part::IncludeFiles: return true;
    default: return false;
  }
}

std::optional<Bytes> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// A zlib stream of exactly `size` bytes (at least 15) that inflates to `size` - 15 + 4 zero
// bytes and more: an int 0 (a deleted slot's exists) and zeros after it, in stored deflate
// blocks, so that the block keeps its length and every later offset stays where it was.
std::optional<Bytes> DeletedSlotStream(std::size_t size) {
  constexpr std::size_t kHeader = 2, kTrailer = 4, kBlockHead = 5, kLargest = 65535;
  if (size < kHeader + kTrailer + kBlockHead + 4) return std::nullopt;
  std::size_t room = size - kHeader - kTrailer;
  // Rounds up room / 65540, a full block with its head. Size 65546 leaves room 65540 and takes one
  // block; 65547 needs two, whose heads leave 65531 bytes of content, so the first block is empty
  // and the last holds all of it.
  const std::size_t blocks = (room + kBlockHead + kLargest - 1) / (kBlockHead + kLargest);
  std::size_t content = room - blocks * kBlockHead;
  Bytes out{0x78, 0x01};
  const Bytes zeros(kLargest, 0);
  uLong adler = ::adler32(0, nullptr, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t left = blocks - b - 1;
    // This block takes what the later ones, each at most full, cannot.
    std::size_t length = content > left * kLargest ? content - left * kLargest : 0;
    if (length > kLargest) return std::nullopt;
    // Bit 0 marks the last block; the two type bits above it stay 0, which means stored.
    out.push_back(left == 0 ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
    out.insert(out.end(), zeros.begin(), zeros.begin() + static_cast<std::ptrdiff_t>(length));
    adler = ::adler32(adler, zeros.data(), static_cast<uInt>(length));
    content -= length;
  }
  // zlib keeps its Adler-32 big-endian, unlike the little-endian lengths above. For size 15 the
  // content is four zeros, so the sum is 0x00040001 and the stream ends in 00 04 00 01.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
  if (out.size() != size) return std::nullopt;
  return out;
}

// The name of the entry whose block `stored` is, from as much of its stream as inflates:
// an entry opens with its exists (1) and its name. Empty when that much does not inflate.
std::string NameInDamagedBlock(const std::uint8_t* stored, std::size_t size) {
  z_stream stream{};
  if (::inflateInit(&stream) != Z_OK) return {};
  std::array<std::uint8_t, 4096> head{};
  stream.next_in = const_cast<Bytef*>(stored);
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
  stream.next_out = head.data();
  stream.avail_out = static_cast<uInt>(head.size());
  // Ends when the buffer is full, the stream ends or inflate fails; bytes written before a failure
  // still count in `got`.
  while (stream.avail_out > 0 && ::inflate(&stream, Z_SYNC_FLUSH) == Z_OK) {
  }
  const std::size_t got = head.size() - stream.avail_out;
  ::inflateEnd(&stream);
  const auto int_at = [&](std::size_t at) {
    return static_cast<std::uint32_t>(head[at]) | (static_cast<std::uint32_t>(head[at + 1]) << 8) |
           (static_cast<std::uint32_t>(head[at + 2]) << 16) |
           (static_cast<std::uint32_t>(head[at + 3]) << 24);
  };
  if (got < 8 || int_at(0) != 1) return {};
  const std::uint32_t length = int_at(4);
  // got - 8 cannot wrap after the check above. It also bounds the name by the buffer: 4088 bytes
  // is the longest that can be returned.
  if (length > got - 8) return {};
  return std::string(reinterpret_cast<const char*>(head.data()) + 8, length);
}

}  // namespace

std::optional<ModelReading> ReadFromMemory(const Bytes& bytes) {
  const UniqueFd fd(::memfd_create("korvane-repair", MFD_CLOEXEC));
  if (!fd) return std::nullopt;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return std::nullopt;
    done += static_cast<std::size_t>(wrote);
  }
  // Opening through /proc gives the reader its own file position at the start, while fd's stands
  // at the end after the writes. fd has to stay open until the reading returns.
  return project_file::ReadProjectModel("/proc/self/fd/" + std::to_string(fd.get()));
}

PassingReading ReadPassingDamagedBlocks(const std::string& path) {
  PassingReading out;
  out.reading = project_file::ReadProjectModel(path);
  if (!out.reading.model.row || out.reading.model.row->layout != Layout::Layout8) return out;
  std::optional<Bytes> copy;
  for (int pass = 0; pass < kMostPassedBlocks; ++pass) {
    // This refers into out.reading, so its fields are copied into `passed` before out.reading is
    // replaced below.
    const project_file::ReadStop& stop = out.reading.stop;
    if (!stop.failure || !stop.failure->in_project() || stop.block_start < 0 ||
        stop.entry < 0 || !InSectionOfEntries(stop.part)) {
      break;
    }
    if (!copy) copy = FileBytes(path);
    if (!copy) break;
    const auto at = static_cast<std::uint64_t>(stop.block_start);
    if (at + 4 > copy->size()) break;
    const std::uint32_t length = (*copy)[at] | ((*copy)[at + 1] << 8) | ((*copy)[at + 2] << 16) |
                                 (static_cast<std::uint32_t>((*copy)[at + 3]) << 24);
    if (length > 0x7FFFFFFF || at + 4 + length > copy->size()) break;  // no next block to find
    const std::optional<Bytes> stream = DeletedSlotStream(length);
    if (!stream) break;
    Bytes patched = *copy;
    std::copy(stream->begin(), stream->end(), patched.begin() + static_cast<std::ptrdiff_t>(at + 4));
    // With the length at offset 1000 and 50 stored bytes, the next block begins at 1054: a new
    // stop before 1054 rejects the patch, one at 1054 or later accepts it.
    std::optional<ModelReading> again = ReadFromMemory(patched);
    // Passed over only when the reading now goes beyond that block.
    if (!again || (again->stop.failure &&
                   again->stop.offset < static_cast<std::int64_t>(at + 4 + length))) {
      break;
    }
    // The name is taken from `copy`, which still holds the damaged stream here; `patched` has the
    // zeros in its place.
    out.passed.push_back({stop.part, stop.entry, stop.block_start, stop.failure->what(),
                          NameInDamagedBlock(copy->data() + at + 4, length)});
    out.reading = std::move(*again);
    out.reading.stop.size = static_cast<std::int64_t>(copy->size());
    copy = std::move(patched);
  }
  return out;
}

}  // namespace korvane::repair
