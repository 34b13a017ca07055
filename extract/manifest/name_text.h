#pragma once

// Names from a project file as text: the bytes as the version stored them, decoded into
// UTF-8 for a JSON string.

#include <cstdint>
#include <string>
#include <string_view>

#include "reading/format_versions.h"

namespace korvane {

// The encoding of `version`'s row in kFormatVersions (NameEncoding is defined there);
// CP1250 for a version without a row.
NameEncoding NameEncodingOf(std::int32_t version);

// `bytes` decoded into UTF-8. A byte that is no character of the encoding (in CP1250 the
// five unassigned ones; in UTF-8 every byte of an ill-formed sequence) becomes U+FFFD, so
// any bytes give valid UTF-8.
std::string DecodeName(std::string_view bytes, NameEncoding encoding);

}  // namespace korvane
