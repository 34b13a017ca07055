/*
 * Turns a sequence of open, put and close calls into indented JSON text, gathered in `held_` and
 * passed to the sink by Flush. The stack `levels_` remembers each open container's closing
 * character and whether it is still empty; Element reads it to choose separator and indent, Close
 * to end the container. Containers must be closed in nesting order, and Finish comes last. A
 * failed write is remembered in `failed_`: later calls do nothing visible, and the caller learns
 * of it from Finish.
 */
#include "manifest/json_stream.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/name_text.h"

namespace korvane {
namespace {

// Used both for nested levels and for the dump in AppendValue, so the two kinds of indentation
// cannot drift apart.
constexpr std::size_t kIndent = 2;

}  // namespace

// Append adds text before it checks the size, so the buffer can pass kPiece. The extra quarter
// (16384 bytes) takes such an overshoot without reallocating.
JsonStream::JsonStream(FileSink& sink) : sink_(sink) { held_.reserve(kPiece + kPiece / 4); }

void JsonStream::OpenObject() { Open(nullptr, '{', '}'); }
void JsonStream::OpenObject(std::string_view key) { Open(&key, '{', '}'); }
void JsonStream::OpenArray() { Open(nullptr, '[', ']'); }
void JsonStream::OpenArray(std::string_view key) { Open(&key, '[', ']'); }

void JsonStream::Close() {
  if (levels_.empty()) return;
  // A copy, because the element is gone after pop_back while its closing character is still
  // needed.
  const Level level = levels_.back();
  levels_.pop_back();
  // An empty container closes on its own line ("[]"); any other on a line of its own.
  if (!level.empty) {
    Append("\n");
    AppendIndent(levels_.size());
  }
  Append(std::string_view(&level.closing, 1));
}

void JsonStream::Put(const Json& value) {
  Element(nullptr);
  AppendValue(value);
}

void JsonStream::Put(std::string_view key, const Json& value) {
  Element(&key);
  AppendValue(value);
}

void JsonStream::PutText(std::string_view key, std::string_view bytes, NameEncoding encoding) {
  Text(&key, bytes, encoding);
}

void JsonStream::PutText(std::string_view bytes, NameEncoding encoding) {
  Text(nullptr, bytes, encoding);
}

void JsonStream::Text(const std::string_view* key, std::string_view bytes,
                      NameEncoding encoding) {
  Element(key);
  Append("\"");
  DecodeInPieces(bytes, encoding, [&](std::string_view text) {
    AppendText(text);
    return !failed_;
  });
  Append("\"");
}

// No level is pushed for an open string, so until CloseText only AppendText may follow: another
// element would put its separator inside the quotes.
void JsonStream::OpenText(std::string_view key) {
  Element(&key);
  Append("\"");
}

void JsonStream::OpenText() {
  Element(nullptr);
  Append("\"");
}

void JsonStream::AppendText(std::string_view text) {
  // Each piece is dumped as a string of its own and loses its outer quotes: a"b becomes "a\"b", 6
  // characters, of which the middle 4 are kept. A piece must end on a character boundary, since
  // half a UTF-8 sequence would be replaced.
  const std::string quoted =
      Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  Append(std::string_view(quoted).substr(1, quoted.size() - 2));
}

void JsonStream::CloseText() { Append("\""); }

void JsonStream::PutMembers(const Json& object) {
  for (const auto& [key, value] : object.items()) Put(key, value);
}

bool JsonStream::Finish() {
  Append("\n");
  Flush();
  return !failed_;
}

void JsonStream::Element(const std::string_view* key) {
  if (levels_.empty()) return;  // the document itself
  Level& level = levels_.back();
  Append(level.empty ? "\n" : ",\n");
  level.empty = false;
  AppendIndent(levels_.size());
  if (key) {
    Append(Json(*key).dump(-1, ' ', false, Json::error_handler_t::replace));
    Append(": ");
  }
}

void JsonStream::Open(const std::string_view* key, char opening, char closing) {
  // Before the push, so that the separator and indent are those of the parent.
  Element(key);
  Append(std::string_view(&opening, 1));
  levels_.push_back({closing, true});
}

namespace {

// Whether `value` holds a double that is not a number or is infinite, which JSON has no
// number for (the dump would write null).
bool HoldsNonFinite(const JsonStream::Json& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (!value.is_structured()) return false;
  for (const auto& item : value) {
    if (HoldsNonFinite(item)) return true;
  }
  return false;
}

// `value` with every such double as the string "NaN", "Infinity" or "-Infinity", as the
// schemas of the files allow.
JsonStream::Json WithNonFiniteShown(const JsonStream::Json& value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
    return value;
  }
  if (!value.is_structured()) return value;
  // Given its type at once, so that an empty container stays {} or [] instead of null.
  JsonStream::Json shown = value.is_object() ? JsonStream::Json::object() : JsonStream::Json::array();
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) shown[key] = WithNonFiniteShown(item);
  } else {
    for (const auto& item : value) shown.push_back(WithNonFiniteShown(item));
  }
  return shown;
}

}  // namespace

// Every string is valid UTF-8 by now except, perhaps, a stop reason that quotes a path;
// such bytes become U+FFFD rather than an error.
void JsonStream::AppendValue(const Json& value) {
  const std::string text =
      (HoldsNonFinite(value) ? WithNonFiniteShown(value) : value)
          .dump(static_cast<int>(kIndent), ' ', false, Json::error_handler_t::replace);
  std::string_view rest = text;
  // The dump escapes newlines within strings, so each one found here separates lines. One level
  // deep, a member the dump indents by 2 ends up at 4.
  for (std::size_t newline; (newline = rest.find('\n')) != std::string_view::npos;) {
    Append(rest.substr(0, newline + 1));
    AppendIndent(levels_.size());
    rest.remove_prefix(newline + 1);
  }
  Append(rest);
}

void JsonStream::AppendIndent(std::size_t levels) {
  static constexpr char kSpaces[] = "                                                                ";
  std::size_t spaces = levels * kIndent;
  while (spaces > 0) {
    const std::size_t now = std::min(spaces, sizeof kSpaces - 1);
    Append(std::string_view(kSpaces, now));
    spaces -= now;
  }
}

void JsonStream::Append(std::string_view text) {
  if (failed_) return;
  held_.append(text);
  if (held_.size() >= kPiece) Flush();
}

void JsonStream::Flush() {
  if (!failed_ && !held_.empty() &&
      !sink_.Write(reinterpret_cast<const std::uint8_t*>(held_.data()), held_.size())) {
    failed_ = true;
  }
  // Cleared after a failure too, so unwritable text does not pile up.
  held_.clear();
}

}  // namespace korvane
