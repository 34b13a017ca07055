// The whole run under --all-versions on arbitrary project bytes: every version's layout.

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckAllVersionsRun({reinterpret_cast<const char*>(data), size}),
      "versions");
  return 0;
}
