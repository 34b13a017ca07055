#pragma once

// Fields written as the project file stores them, the other direction of field_reading.h:
// int32 little-endian, bool as an int32 0 or 1, double as its 8 bytes little-endian, a
// string or a blob as an int32 length and its bytes. The bytes are appended to a buffer;
// the project writer (project_file/) makes the file from it.

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sections::write {

// A length that an int32 cannot hold: the project cannot store it.
class TooLong : public std::length_error {
 public:
  using std::length_error::length_error;
};

class FieldWriter {
 public:
  explicit FieldWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Int(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                   static_cast<std::uint8_t>(bits >> 16),
                                   static_cast<std::uint8_t>(bits >> 24)};
    out_.insert(out_.end(), bytes, bytes + 4);
  }
  void Bool(bool value) { Int(value ? 1 : 0); }
  void Double(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  // An int32 length, then the bytes.
  void Length(std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw TooLong("a field of " + std::to_string(length) + " bytes");
    }
    Int(static_cast<std::int32_t>(length));
  }
  void Text(std::string_view text) {
    Length(text.size());
    Raw(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  void Blob(const std::vector<std::uint8_t>& bytes) {
    Length(bytes.size());
    Raw(bytes.data(), bytes.size());
  }
  void Raw(const std::uint8_t* data, std::size_t count) {
    if (count) out_.insert(out_.end(), data, data + count);
  }

  std::vector<std::uint8_t>& buffer() { return out_; }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace korvane::sections::write
