// InflateBlockToFile and WriteBlockToFile on arbitrary blocks.

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckBlockWriters({reinterpret_cast<const char*>(data), size}), "block");
  return 0;
}
