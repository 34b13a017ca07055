#include "images/png_writer.h"

#include <spng.h>

#include <vector>

namespace korvane {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};

}  // namespace

bool EncodePng(const PngImage& image, PngRows& rows, PngBytes& out, const PngSettings& settings) {
  out = {};
  if (image.width == 0 || image.height == 0) return false;
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return false;
  spng_ctx* png = context.get();
  if (spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1) != 0 ||
      spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, settings.level) != 0 ||
      spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, settings.strategy) != 0 ||
      spng_set_option(png, SPNG_FILTER_CHOICE, settings.filters) != 0) {
    return false;
  }
  spng_ihdr header{};
  header.width = image.width;
  header.height = image.height;
  header.bit_depth = 8;
  header.color_type = image.alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  if (spng_set_ihdr(png, &header) != 0) return false;
  if (!image.alpha && image.transparent_rgb) {
    spng_trns key{};
    key.red = static_cast<std::uint16_t>(*image.transparent_rgb >> 16 & 0xFF);
    key.green = static_cast<std::uint16_t>(*image.transparent_rgb >> 8 & 0xFF);
    key.blue = static_cast<std::uint16_t>(*image.transparent_rgb & 0xFF);
    if (spng_set_trns(png, &key) != 0) return false;
  }
  if (spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG,
                        SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    return false;
  }
  const std::size_t row_size = static_cast<std::size_t>(image.width) * (image.alpha ? 4 : 3);
  std::vector<std::uint8_t> row(row_size);
  int step = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows.Row(y, row.data());
    step = spng_encode_row(png, row.data(), row_size);
    if (step != 0 && step != SPNG_EOI) return false;
  }
  if (step != SPNG_EOI) return false;
  int error = 0;
  std::size_t size = 0;
  void* buffer = spng_get_png_buffer(png, &size, &error);
  if (!buffer || error != 0) {
    std::free(buffer);
    return false;
  }
  out.data.reset(static_cast<std::uint8_t*>(buffer));
  out.size = size;
  return true;
}

}  // namespace korvane
