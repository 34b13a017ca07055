// JsonStream: the text it writes piece by piece is byte for byte what nlohmann's dump of
// the whole document gives (the manifest of an ordinary project must not change by being
// streamed), it never holds much more than a piece, and a failed write ends the writing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "manifest/json_stream.h"

namespace korvane {
namespace {

using Json = JsonStream::Json;

// Keeps every piece it is given; fails every write from the `fail_from`th on (0: never).
class PieceSink final : public FileSink {
 public:
  explicit PieceSink(std::size_t fail_from = 0) : fail_from_(fail_from) {}
  bool Write(const std::uint8_t* data, std::size_t count) override {
    pieces.emplace_back(reinterpret_cast<const char*>(data), count);
    return fail_from_ == 0 || pieces.size() < fail_from_;
  }
  std::string Joined() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
  std::vector<std::string> pieces;

 private:
  std::size_t fail_from_;
};

// How a document is handed to the stream: every container opened and closed on its own
// (as the manifest's lists and a sprite's subimages are), or the document's members each
// given whole (as the manifest's head and each list entry are).
enum class Handing { EveryContainer, MembersWhole };

void Stream(JsonStream& out, const std::string* key, const Json& value, Handing handing,
            int depth) {
  const bool open = value.is_structured() && (handing == Handing::EveryContainer || depth == 0);
  if (!open) {
    key ? out.Put(*key, value) : out.Put(value);
    return;
  }
  if (value.is_object()) {
    key ? out.OpenObject(*key) : out.OpenObject();
    for (const auto& [k, v] : value.items()) Stream(out, &k, v, handing, depth + 1);
  } else {
    key ? out.OpenArray(*key) : out.OpenArray();
    for (const Json& item : value) Stream(out, nullptr, item, handing, depth + 1);
  }
  out.Close();
}

Json ManyEntries(int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back(Json{{"path", "Sprity/s_" + std::to_string(i) + ".bmp"},
                        {"written", i % 3 != 0},
                        {"failure", i % 3 != 0 ? Json(nullptr) : Json("damaged")},
                        {"message", nullptr}});
  }
  return Json{{"sprites", Json::array({Json{{"subimages", list}}})}, {"backgrounds", Json::array()}};
}

struct DocumentCase {
  const char* label;
  Json document;
};

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.label; }

const DocumentCase kDocuments[] = {
    {"empty_object", Json::object()},
    {"one_member", Json{{"a", 1}}},
    {"empty_containers_beside_full_ones",
     Json{{"a", Json::array()}, {"b", Json::object()}, {"c", Json::array({nullptr, 1.5, "s"})},
          {"d", Json{{"x", Json{{"y", Json::array({1, Json{{"z", Json::array()}}})}}}}}}},
    {"strings_that_need_escaping",
     Json{{"ctl", "q\"\\\n\t\x01\x7F"}, {"bad_utf8", "a\xC5" "b\xFF"}, {"k\"ey", "v"},
          {"n", -3}, {"big", 1e300}, {"t", true}}},
    {"nested_arrays_of_arrays",
     Json{{"m", Json::array({Json::array({Json::array(), Json::array({1})}), Json::object()})}}},
    {"several_pieces_long", ManyEntries(4000)},
};

class JsonStreamText : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(JsonStreamText, IsTheWholeDocumentsDump) {
  const Json& document = GetParam().document;
  const std::string expected =
      document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  for (const Handing handing : {Handing::EveryContainer, Handing::MembersWhole}) {
    SCOPED_TRACE(handing == Handing::EveryContainer ? "every container" : "members whole");
    PieceSink sink;
    JsonStream out(sink);
    Stream(out, nullptr, document, handing, 0);
    EXPECT_TRUE(out.Finish());
    EXPECT_EQ(sink.Joined(), expected);
  }
}

TEST_P(JsonStreamText, IsGivenInPiecesOfBoundedSize) {
  const Json& document = GetParam().document;
  PieceSink sink;
  JsonStream out(sink);
  Stream(out, nullptr, document, Handing::EveryContainer, 0);
  ASSERT_TRUE(out.Finish());
  ASSERT_FALSE(sink.pieces.empty());
  if (sink.Joined().size() < JsonStream::kPiece) {
    EXPECT_EQ(sink.pieces.size(), 1u);
  }
  // Every piece but the last is at least a piece long; none is longer than a piece and the
  // value that passed its end (every value here is short), so the text is never held whole.
  for (std::size_t i = 0; i < sink.pieces.size(); ++i) {
    if (i + 1 < sink.pieces.size()) {
      EXPECT_GE(sink.pieces[i].size(), JsonStream::kPiece);
    }
    EXPECT_LT(sink.pieces[i].size(), JsonStream::kPiece + 256);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, JsonStreamText, ::testing::ValuesIn(kDocuments),
                         [](const auto& info) { return std::string(info.param.label); });

struct NonFiniteCase {
  const char* label;
  Json document;
  Json shown;  // the document as it is written
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.label; }

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

const NonFiniteCase kNonFinite[] = {
    {"member", Json{{"x", kNan}, {"y", 1.5}}, Json{{"x", "NaN"}, {"y", 1.5}}},
    {"both_infinities", Json{{"a", kInfinity}, {"b", -kInfinity}, {"c", -0.0}},
     Json{{"a", "Infinity"}, {"b", "-Infinity"}, {"c", -0.0}}},
    {"deep_in_arrays_and_objects",
     Json{{"points", Json::array({Json{{"x", 0.25}, {"speed", -kInfinity}},
                                  Json::array({kNan, 2, "NaN"})})},
          {"n", nullptr}},
     Json{{"points", Json::array({Json{{"x", 0.25}, {"speed", "-Infinity"}},
                                  Json::array({"NaN", 2, "NaN"})})},
          {"n", nullptr}}},
};

class JsonStreamNonFinite : public ::testing::TestWithParam<NonFiniteCase> {};

// JSON has no number for NaN or an infinity (the dump alone would write null): whichever
// way the document is handed over, they become the strings the schemas allow, and every
// other value is written as before.
TEST_P(JsonStreamNonFinite, AreWrittenAsTheirStrings) {
  const std::string expected = GetParam().shown.dump(2) + "\n";
  for (const Handing handing : {Handing::EveryContainer, Handing::MembersWhole}) {
    SCOPED_TRACE(handing == Handing::EveryContainer ? "every container" : "members whole");
    PieceSink sink;
    JsonStream out(sink);
    Stream(out, nullptr, GetParam().document, handing, 0);
    EXPECT_TRUE(out.Finish());
    EXPECT_EQ(sink.Joined(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, JsonStreamNonFinite, ::testing::ValuesIn(kNonFinite),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(JsonStreamFailure, AFailedWriteEndsTheWritingAndFinishSaysSo) {
  PieceSink sink(/*fail_from=*/2);
  JsonStream out(sink);
  Stream(out, nullptr, ManyEntries(4000), Handing::EveryContainer, 0);
  EXPECT_FALSE(out.Finish());
  EXPECT_EQ(sink.pieces.size(), 2u);
}

}  // namespace
}  // namespace korvane
