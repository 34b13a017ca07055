// korvane_roundtrip_check [--relayout] FILE...: reads each project file whole into the project model
// (project_file/model_reader.h), writes the model back (project_file/project_writer.h)
// and compares the bytes with the file's. One line per file, tab-separated:
//
//   FILE  VERSION  SIZE  identical
//   FILE  VERSION  SIZE  differs  OFFSET        (the first differing byte; the written size)
//   FILE  VERSION  SIZE  unread  PART  OFFSET  CAUSE   (the reading did not read it whole)
//
// With --relayout the 8.x blocks are not copied as stored: each is laid out from its fields
// and compressed, the file so written is read again, and each of its blocks must inflate
// to exactly the bytes the file's own block inflates to (the line then says "relaid" for
// a file whose every block did, "block differs  N" for the first that did not).
//
// scripts/roundtrip-check makes the table by version from these lines. Exit status 0 when
// every file came back identical.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "project_file/model_blocks.h"
#include "project_file/model_reader.h"
#include "project_file/project_writer.h"

namespace {

using namespace korvane::project_file;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A block's stream inflated whole (empty when it does not inflate).
std::vector<std::uint8_t> Inflated(const std::vector<std::uint8_t>& stored) {
  std::vector<std::uint8_t> out;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return out;
  stream.next_in = const_cast<Bytef*>(stored.data());
  stream.avail_in = static_cast<uInt>(stored.size());
  std::vector<std::uint8_t> piece(1 << 16);
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    status = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) out.clear();
  return out;
}

// The 8.x blocks laid out from the fields: written, read again, each block's content
// compared with the original's.
bool Relayout(const ModelReading& reading) {
  ProjectModel model = reading.model;
  ForgetStoredBlocks(model);
  const std::vector<std::uint8_t> written = ProjectBytes(model);
  char name[] = "/tmp/korvane-relayout-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0 || write(fd, written.data(), written.size()) != static_cast<ssize_t>(written.size())) {
    std::printf("unwritable\ta scratch file\n");
    return false;
  }
  close(fd);
  const ModelReading again = ReadProjectModel(name);
  unlink(name);
  if (!again.stop.whole) {
    std::printf("relaid unread\t%s\t%lld\n", PartName(again.stop.part),
                static_cast<long long>(again.stop.offset));
    return false;
  }
  std::vector<const std::vector<std::uint8_t>*> before, after;
  ForEachBlock8(reading.model, [&](const Block8& b) { before.push_back(&b.stored); });
  ForEachBlock8(again.model, [&](const Block8& b) { after.push_back(&b.stored); });
  if (before.size() != after.size()) {
    std::printf("block count differs\t%zu\t%zu\n", before.size(), after.size());
    return false;
  }
  std::size_t blocks = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i]->empty() && after[i]->empty()) continue;  // not a block of this version
    ++blocks;
    if (Inflated(*before[i]) != Inflated(*after[i])) {
      std::printf("block differs\t%zu\n", i);
      return false;
    }
  }
  std::printf("relaid\t%zu\n", blocks);
  return true;
}

// False when the file did not come back identical.
bool Check(const std::string& path, bool relayout) {
  const ModelReading reading = ReadProjectModel(path);
  std::printf("%s\t%d\t%lld\t", path.c_str(), reading.model.header.version,
              static_cast<long long>(reading.stop.size));
  if (!reading.stop.whole) {
    std::printf("unread\t%s\t%lld\t%s\n", PartName(reading.stop.part),
                static_cast<long long>(reading.stop.offset),
                reading.stop.failure ? reading.stop.failure->what() : "bytes after the tree");
    return false;
  }
  std::vector<std::uint8_t> written;
  try {
    written = ProjectBytes(reading.model);
  } catch (const std::exception& failure) {
    std::printf("unwritable\t%s\n", failure.what());
    return false;
  }
  const std::vector<std::uint8_t> original = FileBytes(path);
  if (written == original) {
    if (relayout) {
      std::printf("identical\t");
      return Relayout(reading);
    }
    std::printf("identical\n");
    return true;
  }
  const auto [at, unused] = std::mismatch(written.begin(), written.end(), original.begin(),
                                          original.end());
  std::printf("differs\t%lld\t%zu\n", static_cast<long long>(at - written.begin()),
              written.size());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool all = true;
  bool relayout = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--relayout") {
      relayout = true;
      continue;
    }
    all = Check(argv[i], relayout) && all;
  }
  return all ? 0 : 1;
}
