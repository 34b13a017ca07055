#pragma once

// A FileSink in memory for tests of the encoders: it takes `room` bytes and refuses any
// write beyond them, so that a test can make the write fail at any point of a file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_output.h"

namespace korvane {

class MemorySink final : public FileSink {
 public:
  explicit MemorySink(std::size_t room = SIZE_MAX) : room_(room) {}
  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (count > room_ - bytes.size()) return false;
    bytes.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  std::string bytes;

 private:
  std::size_t room_;
};

}  // namespace korvane
