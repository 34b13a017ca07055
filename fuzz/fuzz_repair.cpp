// --repair under --all-versions on arbitrary project bytes: every input repaired and the
// result read back whole, then repaired again to the same bytes.

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckRepair({reinterpret_cast<const char*>(data), size}), "repair");
  return 0;
}
