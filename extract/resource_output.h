#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Turns a name from the project file into a piece of a file name: '.', the digits and
// 0x41-0x7E except the backslash pass; every other byte becomes '_'. Same length; no
// separator, space or non-ASCII byte survives.
std::string SafeFileName(std::string_view name);

// Creates one folder level. Every failure (it exists, the parent is missing, no access)
// is ignored: the file creation that follows settles the outcome.
void CreateFolder(const std::string& path) noexcept;

// The same for a folder inside the resource folder (an item's subfolder): the folder that
// holds it is opened without following a symbolic link, so a link standing in place of the
// resource folder, planted before the run or swapped in during it, cannot carry the new
// folder outside. The resource folder itself is made with CreateFolder, since the output
// folder above it is the user's choice and may well be a link.
void CreateSubfolder(const std::string& path) noexcept;

// Largest piece handed to one write of an inflated file.
inline constexpr std::size_t kWritePiece = 61440;

// Creates the file at `path` anew and writes the zlib stream in `data` inflated into it.
// The stream is inflated twice: a validation pass that only counts, then the writing pass,
// so a damaged stream leaves an empty file and never a partial one. A stream that would
// inflate past 2^31-1 bytes counts as damaged. Never lets a failure out.
void InflateBlockToFile(const std::uint8_t* data, std::size_t count,
                        const std::string& path) noexcept;

// Creates the file at `path` anew and writes `data` into it unchanged. Never lets a
// failure out.
void WriteBlockToFile(const std::uint8_t* data, std::size_t count,
                      const std::string& path) noexcept;

// Creates the file at `path` anew and writes the `count` bytes of width x height BGRA
// pixels (rows top first) into it as a 32-bit BMP with alpha. When the size does not match
// the data the image is damaged and the file stays empty. Never lets a failure out.
void WriteBgraAsBmpFile(const std::uint8_t* pixels, std::size_t count, std::int32_t width,
                        std::int32_t height, const std::string& path) noexcept;

}  // namespace korvane
