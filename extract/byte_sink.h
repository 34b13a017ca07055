#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// Where a producer puts the bytes of one new file, in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `data`; false when it could not (the producer then stops).
  virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
};

}  // namespace korvane
