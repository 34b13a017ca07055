#pragma once

// Indented JSON text written piece by piece into a file's sink: containers are opened and
// closed one at a time and only small values are given whole, so a document too large to
// hold as a tree or as text is still written with little memory. The text is exactly what
// nlohmann's dump with an indent of 2 gives for the whole document.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_text.h"
#include "common/file_output.h"

namespace korvane {

class JsonStream {
 public:
  using Json = nlohmann::ordered_json;

  // The text goes to `sink` in pieces of about kPiece bytes; after a write fails, nothing
  // more is written.
  explicit JsonStream(FileSink& sink);

  // A container: as the document itself or an item of the open array (no key), or as a
  // member of the open object.
  void OpenObject();
  void OpenObject(std::string_view key);
  void OpenArray();
  void OpenArray(std::string_view key);
  void Close();

  // A value given whole: an item of the open array, or a member of the open object.
  void Put(const Json& value);
  void Put(std::string_view key, const Json& value);
  // A string value given as the project's bytes in `encoding`, decoded and escaped a piece
  // at a time: a long text is never held whole, decoded or escaped.
  void PutText(std::string_view key, std::string_view bytes, NameEncoding encoding);
  void PutText(std::string_view bytes, NameEncoding encoding);  // an item of the open array

  // A string value given in pieces of UTF-8 text (decoded as PutText decodes, see
  // TextDecoder), each escaped as it comes: OpenText, AppendText per piece, CloseText.
  void OpenText(std::string_view key);
  void OpenText();  // an item of the open array
  void AppendText(std::string_view text);
  void CloseText();

  // Each member of `object` as a member of the open object, in their order.
  void PutMembers(const Json& object);

  // Ends the document with a newline and writes what is still held. False when any write
  // failed.
  bool Finish();

  static constexpr std::size_t kPiece = 65536;

 private:
  struct Level {
    char closing;
    bool empty;
  };

  // Starts the next element of the open container: its separator, indent and key.
  void Element(const std::string_view* key);
  void Text(const std::string_view* key, std::string_view bytes, NameEncoding encoding);
  void Open(const std::string_view* key, char opening, char closing);
  // `value`'s text, each line after the first indented to the current level.
  void AppendValue(const Json& value);
  void AppendIndent(std::size_t levels);
  void Append(std::string_view text);
  void Flush();

  FileSink& sink_;
  std::string held_;
  std::vector<Level> levels_;
  bool failed_ = false;
};

}  // namespace korvane
