#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "reading/byte_source.h"
#include "common/file_output.h"

namespace korvane {

// Turns a name from the project file into a piece of a file name: '.', the digits and
// 0x41-0x7E except the backslash pass; every other byte becomes '_'. Same length; no
// separator, space or non-ASCII byte survives.
std::string SafeFileName(std::string_view name);
// The same, in place: a long name is never held twice.
std::string SafeFileName(std::string&& name);

// Largest piece handed to one write of an inflated file.
inline constexpr std::size_t kWritePiece = 61440;

// The most a block is inflated to in memory, at once, by the fast inflater (see
// InflateInMemory); a larger one is inflated by zlib a piece at a time.
inline constexpr std::size_t kInflatedInMemory = 8 * 1024 * 1024;

// A block's content inflated whole in memory.
struct InflatedBlock {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// The content of the zlib stream in `data` when it is one whole, valid stream that
// inflates to at most kInflatedInMemory bytes (what zlib would inflate it to, with the
// same verdict); nothing otherwise, when zlib is to decide (a damaged or cut-short stream,
// a larger one, or one for which there is no memory). Never throws.
std::optional<InflatedBlock> InflateInMemory(const std::uint8_t* data, std::size_t count,
                                             std::size_t most = kInflatedInMemory) noexcept;

// A block inflated ahead of its writing, on another thread (InflateAhead): `tried` once it
// was, `content` when it gave the block's content. A block tried without content is left to
// zlib, whose counting pass was made ahead too when `counted` says so: the bytes the stream
// inflates to (zlib's writing pass is what is left), or kCountedDamaged.
struct InflatedAhead {
  static constexpr std::int64_t kNotCounted = -2;
  static constexpr std::int64_t kCountedDamaged = -1;
  bool tried = false;
  std::optional<InflatedBlock> content;
  std::int64_t counted = kNotCounted;
};

// What is made of the zlib stream in `data` ahead of its writing: its content when
// InflateInMemory gives it with a room of `most`; otherwise zlib's counting pass, which
// decides what a damaged, cut-short or larger stream's file holds (not counted when zlib
// could have no memory). Never throws.
InflatedAhead InflateAhead(const std::uint8_t* data, std::size_t count, std::size_t most) noexcept;

// Makes the file `name` in `folder` of `output` from the zlib stream in `data`, inflated.
// A whole, valid stream of at most kInflatedInMemory bytes is inflated once, in memory;
// any other is inflated twice by zlib: a validation pass that only counts, then the
// writing pass. Either way a damaged stream leaves an empty file (WriteFailure::Damaged)
// and never a partial one. A stream that would inflate past 2^31-1 bytes counts as damaged. A stream cut short
// inside its block gives what its bytes inflate to, and is no failure. Never throws.
// `ahead`, when it was tried, is used in place of inflating the block here (and its count in
// place of zlib's counting pass).
WriteResult InflateBlockToFile(const std::uint8_t* data, std::size_t count,
                               ResourceOutput& output, Subfolder folder, const FileName& name,
                               const InflatedAhead* ahead = nullptr) noexcept;


// Makes the file `name` in `folder` of `output` holding `data` unchanged. Never throws.
WriteResult WriteBlockToFile(const std::uint8_t* data, std::size_t count,
                             ResourceOutput& output, Subfolder folder,
                             const FileName& name) noexcept;

// Makes the file `name` in the resource folder of `output` itself holding `data`
// unchanged. Never throws.
WriteResult WriteResourceFolderFile(const std::uint8_t* data, std::size_t count,
                                    ResourceOutput& output, const FileName& name) noexcept;

// Makes the file `name` in `folder` of `output` from `count` bytes of width x height BGRA
// pixels (rows top first), as a 32-bit BMP with alpha. When the size does not match the
// data the image is damaged (WriteFailure::Damaged): the file is made empty. Never throws.
WriteResult WriteBgraToFile(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                            std::int32_t height, ResourceOutput& output, Subfolder folder,
                            const FileName& name) noexcept;

// Makes the file `name` in `folder` of `output` from the bytes of `source`, read as it is
// written, in the form `form`: inflated (Zlib: one pass; a stream found damaged on the way
// leaves an empty file, as InflateBlockToFile does), as they are (Raw), or as a BMP of
// size.width x size.height BGRA pixels (Bgra). A source that cannot be read to its end
// leaves no file (the source tells why). Never throws.
WriteResult WriteSourceToFile(ByteSource& source, FileContent::Form form,
                              FileContent::PixelSize size, ResourceOutput& output,
                              Subfolder folder, const FileName& name) noexcept;

// Inflates the zlib stream of `source` into `sink` in one pass, with the verdicts of
// InflateBlockToFile: Damaged for a damaged stream or one past 2^31-1 bytes (whatever was
// written before then is to be thrown away); Complete when the stream ends or the source's
// bytes run out first. Throws std::bad_alloc when the inflater cannot be had.
FileContent::Produced InflateSource(ByteSource& source, FileSink& sink);

}  // namespace korvane
