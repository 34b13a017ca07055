// The BMP reader and the PNG conversion of --png on arbitrary files.

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckBmpConversion({reinterpret_cast<const char*>(data), size}), "bmp");
  return 0;
}
