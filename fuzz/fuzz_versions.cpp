// The whole run under --all-versions on arbitrary project bytes: every version's layout,
// by default and with --everything (every section to the file's end).

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckAllVersionsRun({reinterpret_cast<const char*>(data), size}),
      "versions");
  return 0;
}
