// ReadBlock, ReadName and the other reads of the project reader on arbitrary streams.

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckReaders({reinterpret_cast<const char*>(data), size}), "reader");
  return 0;
}
