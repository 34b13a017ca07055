#pragma once

// An entry's fields written into its JSON from their rows (sections/section_fields.h), in
// the rows' order: each value under its key, a string decoded from the project's encoding,
// a field the layout does not store (an empty std::optional) as null. At a special row the
// section's own code writes (a list opened, a code file named).

#include <optional>
#include <string>
#include <type_traits>

#include "common/name_text.h"
#include "manifest/json_stream.h"
#include "sections/section_fields.h"

namespace korvane::section_json {

using sections::fields::Hook;

namespace detail {

template <typename T>
void PutValue(JsonStream& json, const char* key, const T& value, NameEncoding encoding) {
  if constexpr (sections::fields::detail::IsOptional<T>::value) {
    if (value) {
      PutValue(json, key, *value, encoding);
    } else {
      json.Put(key, nullptr);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    json.PutText(key, value, encoding);
  } else {
    json.Put(key, JsonStream::Json(value));
  }
}

}  // namespace detail

// Writes the rows of S after its special row `after` (Hook::Start: from the first row)
// through its special row `through` (Hook::End: to the last), calling `special(hook, key)`
// at each special row among them.
template <typename S, typename OnSpecial>
void PutFields(JsonStream& json, const S& s, NameEncoding encoding, OnSpecial&& special,
               Hook after = Hook::Start, Hook through = Hook::End) {
  bool on = after == Hook::Start;
  bool done = false;
  sections::fields::ForEachRow<S>([&](const auto& row) {
    using Row = std::decay_t<decltype(row)>;
    if (done) return;
    if constexpr (sections::fields::detail::kAtHook<Row>) {
      if (on) special(row.hook, row.key);
      if (on && row.hook == through) done = true;
      if (row.hook == after) on = true;
    } else if constexpr (requires { row.get; }) {
      if (on) detail::PutValue(json, row.key, (s.*row.get)(), encoding);
    } else if constexpr (sections::fields::detail::IsStored<Row>::value ||
                         sections::fields::detail::IsPosition<Row>::value) {
      if (on) detail::PutValue(json, row.key, s.*row.member, encoding);
    }
  });
}

// Writes every row of S, a struct without special rows.
template <typename S>
void PutFields(JsonStream& json, const S& s, NameEncoding encoding) {
  PutFields(json, s, encoding, [](Hook, const char*) {});
}

// The same as an object of its own: the item of the
// open array, or with `key` a member of the open object.
template <typename S>
void PutObject(JsonStream& json, const S& s, NameEncoding encoding, const char* key = nullptr) {
  if (key) {
    json.OpenObject(key);
  } else {
    json.OpenObject();
  }
  PutFields(json, s, encoding);
  json.Close();
}

}  // namespace korvane::section_json
