#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "allocation_watch.h"
#include "checks.h"
#include "reading/fast_inflate.h"
#include "writing/output_folder.h"
#include "writing/resource_output.h"
#include "scratch.h"

namespace korvane::hostile {
namespace {

// The writers write into a resource folder: the inflated block as Sprity/inflated.bmp, the
// raw one as Ikona/raw.ico.
struct BlockFolders {
  ScratchFolder root{"block"};
  std::string resource = root / "res";
  std::string inflated = resource + "/Sprity/inflated.bmp";
  std::string raw = resource + "/Ikona/raw.ico";

  void Make() const {
    for (const std::string& folder : {resource, resource + "/Sprity", resource + "/Ikona"}) {
      ::mkdir(folder.c_str(), 0777);
    }
  }
};

BlockFolders& Folders() {
  static BlockFolders folders;
  return folders;
}

// Stands in the files before each call: a writer must replace it.
constexpr std::string_view kStale = "stale bytes of an earlier run, which must not survive";

}  // namespace

// zlib's own reading of the block, arranged differently from the writer: the whole block
// in one piece and a 16 KiB output window. A stream that ends gives its content; a stream
// whose bytes run out gives what they inflate to; a damaged stream, a preset dictionary or
// more than 2^31-1 bytes give nothing.
std::string ExpectedInflatedContent(std::string_view block) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
  stream.avail_in = static_cast<uInt>(block.size());
  std::string content;
  char piece[16384];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    const int status = inflate(&stream, Z_NO_FLUSH);
    content.append(piece, sizeof piece - stream.avail_out);
    if (content.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      content.clear();
      break;
    }
    if (status == Z_STREAM_END) break;
    if (status == Z_OK) continue;
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // the bytes ran out
    content.clear();  // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR
    break;
  }
  inflateEnd(&stream);
  return content;
}

namespace {

// Compares the file with ExpectedInflatedContent(block) piece by piece, so that a block that
// inflates to megabytes costs no string of that size: empty when they agree, else what
// differs. `damaged` tells whether zlib found the stream damaged (or too large).
std::string CompareInflatedFile(std::string_view block, const std::string& path, bool& damaged) {
  damaged = false;
  const std::string file = FileBytes(path);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return "zlib cannot be set up";
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
  stream.avail_in = static_cast<uInt>(block.size());
  std::size_t expected = 0;
  bool same = true;
  char piece[16384];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof piece - stream.avail_out;
    if (same && (expected + produced > file.size() ||
                 std::memcmp(file.data() + expected, piece, produced) != 0)) {
      same = false;
    }
    expected += produced;
    if (status == Z_STREAM_END || (status == Z_BUF_ERROR && stream.avail_in == 0)) break;
    if (status == Z_OK && expected <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      continue;
    }
    expected = 0;  // damaged, a preset dictionary or too large: the file must be empty
    same = true;
    damaged = true;
    break;
  }
  inflateEnd(&stream);
  if (same && expected == file.size()) return {};
  return "the inflated file holds " + std::to_string(file.size()) + " bytes where zlib gives " +
         std::to_string(expected) + (expected == file.size() ? " (same size, other bytes)" : "");
}

}  // namespace

Findings CheckBlockWriters(std::string_view block) {
  BlockFolders& folders = Folders();
  Findings findings;
  folders.Make();
  PutFile(folders.inflated, kStale);
  PutFile(folders.raw, std::string(kStale) + std::string(block) + std::string(kStale));
  const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());

  const std::set<int> descriptors_before = OpenDescriptors();
  std::size_t largest = 0;
  WriteResult inflated, raw;
  {
    OutputFolder output(folders.resource);
    {
      const WatchedScope watch;
      inflated = InflateBlockToFile(data, block.size(), output, Subfolder::Sprites, {"inflated.bmp"});
    }
    largest = AllocationWatch::Largest();
    {
      const WatchedScope watch;
      raw = WriteBlockToFile(data, block.size(), output, Subfolder::Icon, {"raw.ico"});
    }
    largest = std::max(largest, AllocationWatch::Largest());
  }
  if (OpenDescriptors() != descriptors_before) findings.push_back("a file descriptor was left open");
  if (!raw.written()) findings.push_back("the raw block was not written");
  bool damaged = false;
  if (std::string difference = CompareInflatedFile(block, folders.inflated, damaged);
      !difference.empty()) {
    findings.push_back(std::move(difference));
  }
  // Only a block that zlib cannot inflate (or that inflates past 2^31-1 bytes) may be
  // reported as damaged; every other block is written in full.
  if (inflated.failure != (damaged ? WriteFailure::Damaged : WriteFailure::None)) {
    findings.push_back(std::string("the inflated block was reported ") +
                       (inflated.written() ? "written" : "not written") + " where zlib calls it " +
                       (damaged ? "damaged" : "whole"));
  }

  if (FileBytes(folders.raw) != block) findings.push_back("the raw file does not hold the block");
  // The fast inflater on its own: Done only for a stream zlib inflates whole, to the same
  // bytes (a damaged or cut-short one must go back to zlib).
  {
    std::string fast(64 * 1024, '\0');
    std::size_t produced = 0;
    const FastInflate verdict = InflateWhole(data, block.size(), reinterpret_cast<std::uint8_t*>(fast.data()),
                                             fast.size(), produced);
    if (verdict == FastInflate::Done) {
      fast.resize(produced);
      const std::string expected = ExpectedInflatedContent(block);
      z_stream stream{};
      bool whole = false;
      if (inflateInit(&stream) == Z_OK) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        stream.avail_in = static_cast<uInt>(block.size());
        std::string sink(fast.size() + 1, '\0');
        stream.next_out = reinterpret_cast<Bytef*>(sink.data());
        stream.avail_out = static_cast<uInt>(sink.size());
        whole = inflate(&stream, Z_FINISH) == Z_STREAM_END;
        inflateEnd(&stream);
      }
      if (!whole || fast != expected) {
        findings.push_back("the fast inflater took a block that zlib " +
                           std::string(whole ? "inflates to other bytes" : "does not take whole"));
      }
    }
  }

  const auto tree = ListTree(folders.root.path(), false);
  for (const auto& [relative, entry] : tree) {
    const bool folder = relative == "res" || relative == "res/Sprity" || relative == "res/Ikona";
    if (entry.type != (folder ? 'd' : 'f') ||
        (!folder && relative != "res/Sprity/inflated.bmp" && relative != "res/Ikona/raw.ico")) {
      findings.push_back("the writers left " + relative);
    }
  }
  // The fast inflater may take a room of kInflatedInMemory for a block's content; nothing
  // else may grow with what the block inflates to.
  if (AllocationWatch::Available() && largest > block.size() + kInflatedInMemory + kAllocationSlack) {
    findings.push_back("an allocation of " + std::to_string(largest) + " bytes for a block of " +
                       std::to_string(block.size()));
  }
  for (const auto& [relative, entry] : tree) RemoveTree(folders.root / relative);
  return findings;
}

}  // namespace korvane::hostile
