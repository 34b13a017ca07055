#pragma once

// Names from a project file as text: the bytes as the version stored them, decoded into
// UTF-8 for a JSON string.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/format_versions.h"

namespace korvane {

// The encoding of `version`'s row in kFormatVersions (NameEncoding is defined there);
// CP1250 for a version without a row.
NameEncoding NameEncodingOf(std::int32_t version);

// `bytes` decoded into UTF-8. A byte that is no character of the encoding (in CP1250 the
// five unassigned ones; in UTF-8 every byte of an ill-formed sequence) becomes U+FFFD, so
// any bytes give valid UTF-8.
std::string DecodeName(std::string_view bytes, NameEncoding encoding);

// About how many bytes of a long text are decoded at a time.
inline constexpr std::size_t kDecodePiece = 65536;

// Decodes `bytes` into UTF-8 a piece at a time (about kDecodePiece bytes of
// them), handing each piece's text to `put` until it returns false. A piece never ends inside a UTF-8 sequence
// that goes on after it, so the pieces decode as the whole would: a byte that is no
// character (in CP1250 the five unassigned ones; in UTF-8 every byte of an ill-formed
// sequence) becomes U+FFFD.
bool DecodeInPieces(std::string_view bytes, NameEncoding encoding,
                    const std::function<bool(std::string_view)>& put);

// Where the next piece of `bytes` ends: about kDecodePiece bytes on, never inside a UTF-8
// sequence that goes on after it. Looks at no more than kDecodePiece + 1 bytes of `bytes`.
std::size_t PieceEnd(std::string_view bytes, NameEncoding encoding);

}  // namespace korvane
