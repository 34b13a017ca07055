#pragma once

#include <string>
#include <string_view>

namespace korvane::cli {

// `text` as a JSON string literal, quotes included. UTF-8 passes through; bytes that are
// not valid UTF-8 (a path in another encoding, say) become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace korvane::cli
