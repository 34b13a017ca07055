// The project model's reader and writer on arbitrary project bytes: every input read into the
// model within the walk's memory bound, the model written, and one read whole written so
// that it reads back whole to the same fields.

#include <cstddef>
#include <cstdint>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::hostile::AbortOnFindings(
      korvane::hostile::CheckProjectModel({reinterpret_cast<const char*>(data), size}), "model");
  return 0;
}
