// A code file decoded as its bytes are handed out (CodeContent): whatever pieces its source
// hands them out in, the file holds exactly the text DecodeInPieces makes of the whole code,
// UTF-8 sequences, ill-formed runs and unassigned CP1250 bytes across the pieces' ends
// included; a source that fails on the way, or a sink that refuses a write, is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "everything/text_content.h"
#include "reading/byte_source.h"

namespace korvane {
namespace {

struct CodeCase {
  const char* label;
  NameEncoding encoding;
  std::string (*code)();
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.label; }

// Every byte from 0x80 up (the five unassigned CP1250 bytes among them), many times over.
std::string HighBytes() {
  std::string code;
  for (int i = 0; i < 300000; ++i) code += static_cast<char>(0x80 + i % 128);
  return code;
}
// Sequences of 2, 3 and 4 bytes in turn, so that a piece of 64 KiB ends in each of their
// bytes somewhere.
std::string Sequences() {
  std::string code;
  while (code.size() < 400000) code += "a\xC5\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";
  return code;
}
// Runs of continuation bytes (1 to 9 long) and lone lead bytes, ill-formed either way.
std::string IllFormed() {
  std::string code;
  for (int run = 0; code.size() < 400000; run = (run + 1) % 9) {
    code += "x\xE2";
    code.append(static_cast<std::size_t>(run + 1), '\x80');
    code += "\xF0\xC3";
  }
  return code;
}

// Hands out the code at most `most` bytes a call (1, then 2, ... up to `most`, then again),
// failing for good after `fail_after` bytes when that is below the code's size.
class Pieces final : public ByteSource {
 public:
  Pieces(const std::string& bytes, std::size_t most, std::size_t fail_after)
      : bytes_(bytes), most_(most), fail_after_(fail_after) {}
  std::size_t Read(std::uint8_t* destination, std::size_t capacity) noexcept override {
    step_ = step_ % most_ + 1;
    std::size_t n = std::min({capacity, step_, bytes_.size() - at_});
    if (at_ + n > fail_after_) n = fail_after_ - at_;
    if (n == 0) return 0;
    std::copy_n(bytes_.data() + at_, n, destination);
    at_ += n;
    return n;
  }
  std::int64_t left() const override { return static_cast<std::int64_t>(bytes_.size() - at_); }
  bool failed() const override { return at_ == fail_after_ && at_ < bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t most_, fail_after_;
  std::size_t at_ = 0, step_ = 0;
};

class Text final : public FileSink {
 public:
  explicit Text(std::size_t refuse_after = SIZE_MAX) : refuse_after_(refuse_after) {}
  bool Write(const std::uint8_t* data, std::size_t count) override {
    if (text.size() + count > refuse_after_) return false;
    text.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  std::string text;

 private:
  std::size_t refuse_after_;
};

// What DecodeInPieces makes of the whole code.
std::string Whole(const std::string& code, NameEncoding encoding) {
  std::string whole;
  DecodeInPieces(code, encoding, [&](std::string_view text) {
    whole += text;
    return true;
  });
  return whole;
}

class CodeFile : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeFile, HoldsWhatTheWholeCodeDecodesTo) {
  const CodeCase& c = GetParam();
  const std::string code = c.code();
  const std::string whole = Whole(code, c.encoding);
  for (const std::size_t most : {std::size_t{1} << 20, std::size_t{65537}, std::size_t{4099}}) {
    Pieces source(code, most, SIZE_MAX);
    Text file;
    EXPECT_EQ(CodeContent(source, c.encoding).Produce(file), FileContent::Produced::Complete);
    EXPECT_TRUE(file.text == whole) << "pieces of up to " << most << " bytes";
  }
  // Held in memory, as an action's code is.
  Text file;
  const CodeContent held(std::string_view(code), c.encoding);
  EXPECT_FALSE(held.streamed());
  EXPECT_EQ(held.source().size(), code.size());
  EXPECT_EQ(held.Produce(file), FileContent::Produced::Complete);
  EXPECT_TRUE(file.text == whole);
}

TEST_P(CodeFile, ASourceThatFailsOrASinkThatRefusesIsReported) {
  const CodeCase& c = GetParam();
  const std::string code = c.code();
  const std::string whole = Whole(code, c.encoding);
  Pieces failing(code, 70000, 200001);
  Text file;
  EXPECT_EQ(CodeContent(failing, c.encoding).Produce(file), FileContent::Produced::SourceFailed);
  // What was written before the failure is the start of the whole text, and not all of it.
  EXPECT_LT(file.text.size(), whole.size());
  EXPECT_TRUE(whole.compare(0, file.text.size(), file.text) == 0);

  Text refusing(100000);
  EXPECT_EQ(CodeContent(std::string_view(code), c.encoding).Produce(refusing),
            FileContent::Produced::WriteFailed);
}

// The JSON's copy of a code, shown its bytes in pieces of any size (as a StreamSource's
// copy sees them): what it puts is what DecodeInPieces makes of the whole code or, past the
// bound it puts, of the code's first bytes; it says whether it was cut, and keeps the first
// bytes it is asked to keep as they came.
TEST_P(CodeFile, TheJsonsCopyDecodesAsTheWholeCodeDecodes) {
  const CodeCase& c = GetParam();
  const std::string code = c.code();
  for (const std::size_t most : {std::size_t{1} << 20, std::size_t{65537}, std::size_t{4099}}) {
    for (const std::size_t bound : {code.size(), code.size() + 1, std::size_t{150001}}) {
      std::string put;
      DecodingTap tap(c.encoding, [&](std::string_view text) { put += text; }, bound, 1000);
      for (std::size_t at = 0, step = 1; at < code.size(); at += step, step = step % most + 1) {
        const std::size_t n = std::min(step, code.size() - at);
        tap.Seen(reinterpret_cast<const std::uint8_t*>(code.data() + at), n);
      }
      tap.Finish();
      const std::size_t shown = std::min(bound, code.size());
      EXPECT_TRUE(put == Whole(code.substr(0, shown), c.encoding))
          << "pieces of up to " << most << " bytes, bound " << bound;
      EXPECT_EQ(tap.cut(), bound < code.size());
      EXPECT_EQ(tap.kept(), code.substr(0, 1000));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, CodeFile,
    ::testing::Values(CodeCase{"cp1250_high_bytes", NameEncoding::Cp1250, HighBytes},
                      CodeCase{"utf8_sequences", NameEncoding::Utf8, Sequences},
                      CodeCase{"utf8_ill_formed", NameEncoding::Utf8, IllFormed},
                      CodeCase{"utf8_high_bytes", NameEncoding::Utf8, HighBytes}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvane
