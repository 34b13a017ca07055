// korvane_roundtrip_check FILE...: reads each project file whole into the project model
// (project_file/model_reader.h), writes the model back (project_file/project_writer.h)
// and compares the bytes with the file's. One line per file, tab-separated:
//
//   FILE  VERSION  SIZE  identical
//   FILE  VERSION  SIZE  differs  OFFSET        (the first differing byte; the written size)
//   FILE  VERSION  SIZE  unread  PART  OFFSET  CAUSE   (the reading did not read it whole)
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

#include "project_file/model_reader.h"
#include "project_file/project_writer.h"

namespace {

using namespace korvane::project_file;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// False when the file did not come back identical.
bool Check(const std::string& path) {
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
  for (int i = 1; i < argc; ++i) all = Check(argv[i]) && all;
  return all ? 0 : 1;
}
