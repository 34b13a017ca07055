#include "json.h"

#include <gtest/gtest.h>

#include "text_cases.h"

namespace korvane::cli {
namespace {

TEST(JsonString, EscapesAndKeepsValidUtf8) {
  fixture::ExpectEachText([](const std::string& text) { return JsonString(text); }, {
      {"", "\"\""},
      {"Wyciągnięto 8 plik(ów.)", "\"Wyciągnięto 8 plik(ów.)\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\""},
      {std::string("nul\0ctl\x01\x7f", 9), "\"nul\\u0000ctl\\u0001\\u007f\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},             // four-byte sequence
      {"/tmp/\xB3\xF3" "d\xBF", "\"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD\""},  // code page 1250 bytes
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},              // overlong slash
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},              // cut short
      // Backspace and form feed keep the stream's own escapes, not JSON's short ones.
      {"\b\f\x1f", "\"\\u0008\\u000c\\u001f\""},
      // A cut-off sequence before an ASCII byte: one U+FFFD per byte, then the byte.
      {"\xED\x82\xC0\n", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\\n\""},
      {"\\b", "\"\\\\b\""},  // a backslash and a b stay two characters
  });
}

}  // namespace
}  // namespace korvane::cli
