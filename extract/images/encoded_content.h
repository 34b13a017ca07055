#pragma once

#include <cstdint>
#include <span>

#include "common/file_output.h"

namespace korvane {

// A file an encoder makes from pixels as it is written (a PNG, an animated WebP): it has no
// stored bytes to show, and it is never held whole. Produce returns NotEncoded when the
// encoder cannot be had (no memory for it): the file is not made, and the writer says so.
class EncodedContent : public FileContent {
 public:
  Form form() const final { return Form::Raw; }
  std::span<const std::uint8_t> source() const final { return {}; }
  bool streamed() const final { return true; }

 protected:
  ~EncodedContent() = default;
};

}  // namespace korvane
