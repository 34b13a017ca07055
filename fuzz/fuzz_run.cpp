// The whole run on arbitrary project bytes: header check and walk into a fresh output
// folder, through a window that records every operation.

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckWholeRun({reinterpret_cast<const char*>(data), size}), "run");
  return 0;
}
