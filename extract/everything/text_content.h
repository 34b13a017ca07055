#pragma once

// The contents of --everything's files: code decoded into UTF-8 as it is written, a file
// copied from a scratch file, bytes written as they are. None holds more than a piece of
// its file besides what it is made from.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/name_text.h"
#include "reading/byte_source.h"
#include "common/file_output.h"

namespace korvane {

// Bytes shown to it a piece at a time (as a StreamSource's copy): the first `put_most` of
// them decoded into UTF-8 as DecodeInPieces decodes them whole and handed to `put` piece by
// piece, and the first `keep_most` kept as they came. Finish hands out the last piece.
class DecodingTap final : public SourceTap {
 public:
  DecodingTap(NameEncoding encoding, std::function<void(std::string_view)> put,
              std::size_t put_most, std::size_t keep_most)
      : encoding_(encoding), put_(std::move(put)), put_most_(put_most), keep_most_(keep_most) {}
  void Seen(const std::uint8_t* data, std::size_t count) override;
  void Finish();
  const std::string& kept() const { return kept_; }
  // More bytes came than were put.
  bool cut() const { return seen_ > put_most_; }

 private:
  void PutPiece();

  NameEncoding encoding_;
  std::function<void(std::string_view)> put_;
  std::size_t put_most_;
  std::size_t keep_most_;
  std::uint64_t seen_ = 0;
  std::string held_;
  std::string kept_;
};

// Code (a script, an action's code, a creation code) as a .gml file in UTF-8, decoded a
// piece at a time as DecodeInPieces does: from the code held in memory, or from `source`
// as it hands its bytes out (a script's code read from the project as the file is made,
// which an 8.x block may inflate to far more than the project file), never more than two
// pieces of it held.
class CodeContent final : public FileContent {
 public:
  CodeContent(std::string_view code, NameEncoding encoding) : code_(code), encoding_(encoding) {}
  CodeContent(ByteSource& source, NameEncoding encoding) : source_(&source), encoding_(encoding) {}
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override {
    if (source_) return {};
    return {reinterpret_cast<const std::uint8_t*>(code_.data()), code_.size()};
  }
  bool streamed() const override { return source_ != nullptr; }
  void Tap(SourceTap* tap) const override {
    if (source_) source_->set_tap(tap);
  }
  // SourceFailed when the code cannot be read to its end.
  Produced Produce(FileSink& sink) const override;

 private:
  Produced Decode(ByteSource& code, FileSink& sink) const;

  std::string_view code_;
  ByteSource* source_ = nullptr;
  NameEncoding encoding_;
};

// Bytes written as they are (the game information's RTF): held in memory, or from `source`
// as it hands them out (the text read from the project as the file is made).
class BytesContent final : public FileContent {
 public:
  explicit BytesContent(std::string_view bytes) : bytes_(bytes) {}
  explicit BytesContent(ByteSource& source) : source_(&source) {}
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override {
    if (source_) return {};
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }
  bool streamed() const override { return source_ != nullptr; }
  void Tap(SourceTap* tap) const override {
    if (source_) source_->set_tap(tap);
  }
  // SourceFailed when the bytes cannot be read to their end.
  Produced Produce(FileSink& sink) const override;

 private:
  std::string_view bytes_;
  ByteSource* source_ = nullptr;
};

// The bytes of `inner` as it hands them out, the first `most` of them also kept in
// `kept` (what a page shows of a file made from a stream).
class PrefixKeepingSource final : public ByteSource {
 public:
  PrefixKeepingSource(ByteSource& inner, std::string& kept, std::size_t most)
      : inner_(inner), kept_(kept), most_(most) {}
  std::size_t Read(std::uint8_t* destination, std::size_t capacity) noexcept override;
  std::int64_t left() const override { return inner_.left(); }
  bool failed() const override { return inner_.failed(); }
  void set_tap(SourceTap* tap) override { inner_.set_tap(tap); }

 private:
  ByteSource& inner_;
  std::string& kept_;
  std::size_t most_;
};

// The first `size` bytes of the open file `fd` (a scratch file a JSON file was written
// into while its entry was read, or a room's picture as it was encoded), copied a piece at
// a time.
class ScratchCopy final : public FileContent {
 public:
  // What the scratch file holds: a JSON document, a picture the walk drew (a room's), or an
  // XML document (a room's Tiled map or a tileset).
  enum class Holds { Json, Picture, Xml };
  ScratchCopy(int fd, std::uint64_t size, Holds holds = Holds::Json)
      : fd_(fd), size_(size), holds_(holds) {}
  Holds holds() const { return holds_; }
  Form form() const override { return Form::Raw; }
  std::span<const std::uint8_t> source() const override { return {}; }
  bool streamed() const override { return true; }
  Produced Produce(FileSink& sink) const override;

 private:
  int fd_;
  std::uint64_t size_;
  Holds holds_;
};

}  // namespace korvane
