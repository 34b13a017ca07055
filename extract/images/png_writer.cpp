#include "images/png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace korvane {
namespace {

// The PNG file as libpng writes it: a buffer grown with realloc, so that the finished file
// can be handed over as it is.
struct Output {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

void Append(png_structp png, png_bytep bytes, png_size_t count) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  if (count > out->capacity - out->size) {
    const std::size_t wanted = std::max(out->size + count, out->capacity * 2);
    auto* grown = static_cast<std::uint8_t*>(std::realloc(out->data, wanted));
    if (!grown) png_error(png, "out of memory");
    out->data = grown;
    out->capacity = wanted;
  }
  std::memcpy(out->data + out->size, bytes, count);
  out->size += count;
}

void NoFlush(png_structp) {}

// libpng's own handlers print to standard error; these say nothing. An error ends the
// encoding through the jump set up in EncodePng.
[[noreturn]] void Failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warned(png_structp, png_const_charp) {}

// Everything the encoding holds, released on every path, including the jump back from an
// error: the jump leaves only frames of plain C data (EncodeRows and libpng's own).
struct Encoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Output out;
  ~Encoder() {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::free(out.data);
  }
};

// The encoding itself, between setjmp and the end: no object with a destructor lives in
// this frame, so the jump of an error skips nothing.
bool EncodeRows(Encoder& encoder, const PngImage& image, PngRows& rows, std::uint8_t* row,
                const PngSettings& settings, void* io, png_rw_ptr write) {
  png_structp png = encoder.png;
  png_infop info = encoder.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, io, write, NoFlush);
  png_set_IHDR(png, info, image.width, image.height, 8,
               image.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.alpha && image.transparent_rgb) {
    png_color_16 key{};
    key.red = static_cast<png_uint_16>(*image.transparent_rgb >> 16 & 0xFF);
    key.green = static_cast<png_uint_16>(*image.transparent_rgb >> 8 & 0xFF);
    key.blue = static_cast<png_uint_16>(*image.transparent_rgb & 0xFF);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_set_compression_level(png, settings.level);
  png_set_compression_strategy(png, settings.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows.Row(y, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// Sets up the encoder for `image` and encodes it, handing the file's bytes to `write`.
// False when it could not be done.
bool Encode(Encoder& encoder, const PngImage& image, PngRows& rows, const PngSettings& settings,
            void* io, png_rw_ptr write) {
  if (image.width == 0 || image.height == 0 || image.width > PNG_UINT_31_MAX ||
      image.height > PNG_UINT_31_MAX) {
    return false;
  }
  const std::size_t row_size = static_cast<std::size_t>(image.width) * (image.alpha ? 4 : 3);
  const auto row = std::make_unique_for_overwrite<std::uint8_t[]>(row_size);
  encoder.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, Warned);
  if (!encoder.png) return false;
  encoder.info = png_create_info_struct(encoder.png);
  if (!encoder.info) return false;
  // The image's own limits, not libpng's default of 1,000,000 pixels a side.
  png_set_user_limits(encoder.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  return EncodeRows(encoder, image, rows, row.get(), settings, io, write);
}

// The sink a PNG is written into, and whether it refused a write.
struct SinkOutput {
  FileSink& sink;
  bool failed = false;
};

void WriteToSink(png_structp png, png_bytep bytes, png_size_t count) {
  auto* out = static_cast<SinkOutput*>(png_get_io_ptr(png));
  if (!out->sink.Write(bytes, count)) {
    out->failed = true;
    png_error(png, "write failed");
  }
}

}  // namespace

bool EncodePng(const PngImage& image, PngRows& rows, PngBytes& out, const PngSettings& settings) {
  out = {};
  Encoder encoder;
  if (!Encode(encoder, image, rows, settings, &encoder.out, Append)) return false;
  out.data.reset(encoder.out.data);
  out.size = encoder.out.size;
  encoder.out.data = nullptr;
  return true;
}

FileContent::Produced EncodePngTo(const PngImage& image, PngRows& rows, FileSink& sink,
                                  const PngSettings& settings) {
  using Produced = FileContent::Produced;
  Encoder encoder;
  SinkOutput out{sink};
  if (Encode(encoder, image, rows, settings, &out, WriteToSink)) return Produced::Complete;
  return out.failed ? Produced::WriteFailed : Produced::NotEncoded;
}

}  // namespace korvane
