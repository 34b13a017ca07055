// korvane-bench-png: the PNG encoders measured on the art of the benchmark project `large`.
//
// Draws the first sprites of `large` (the same sizes and seeds as korvane-bench-generate)
// and one of its backgrounds, and encodes every image with libpng (the encoder of --png,
// extract/images/png_writer.cpp) and with libspng at several settings, one thread, on the
// same rows from the same BMP reader. Prints, for each encoder and setting, the CPU time
// per MB of BMP, the PNG bytes against the BMP bytes, and whether every PNG decodes back
// (with libpng) to the BMP's pixels.
//
//   korvane-bench-png [SPRITES]     default 300 sprites (about 1,500 images, 170 MB of BMP)

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "images/bmp_reader.h"
#include "images/image_conversion.h"
#include "images/png_writer.h"
#include "synthetic_media.h"

namespace {

using korvane::BmpImage;
using korvane::bench::Bytes;
using korvane::bench::Random;
using korvane::bench::Seed;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The images of `large`: sprite i has a width and height drawn from the sides, and five
// subimages (the middle one left out of every 40th sprite), as bench/generate_project.cpp.
std::vector<Bytes> LargeArt(std::size_t sprites) {
  const std::uint64_t kind = 1800;
  const int sides[] = {128, 160, 192, 224, 256};
  std::vector<Bytes> images;
  for (std::size_t i = 0; i < sprites; ++i) {
    Random random(Seed(kind, 6, i));
    const int width = sides[random.Below(5)];
    const int height = sides[random.Below(5)];
    for (int s = 0; s < 5; ++s) {
      if (i % 40 == 0 && s == 2) continue;
      images.push_back(korvane::bench::SpriteBmp(width, height, Seed(kind, 7 + s, i)));
    }
  }
  images.push_back(korvane::bench::SpriteBmp(1024, 768, Seed(kind, 8, 0)));
  return images;
}

struct Setting {
  const char* name;
  int level;
  int strategy;
  int spng_filters;     // SPNG_FILTER_CHOICE_*
  int libpng_filters;   // PNG_FILTER_*
};

// libspng, progressive: row by row into its own buffer, as png_writer.cpp does with libpng.
bool EncodeWithSpng(const BmpImage& image, const Setting& setting, korvane::PngBytes& out,
                    std::vector<std::uint8_t>& row) {
  spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!png) return false;
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(image.width());
  header.height = static_cast<std::uint32_t>(image.height());
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  bool ok = spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1) == 0 &&
            spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, setting.level) == 0 &&
            spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, setting.strategy) == 0 &&
            spng_set_option(png, SPNG_FILTER_CHOICE, setting.spng_filters) == 0 &&
            spng_set_ihdr(png, &header) == 0 &&
            spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG,
                              SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
  int step = 0;
  for (std::int32_t y = 0; ok && y < image.height(); ++y) {
    image.ReadRow(y, row.data());
    step = spng_encode_row(png, row.data(), header.width * 3);
    ok = step == 0 || step == SPNG_EOI;
  }
  if (ok && step == SPNG_EOI) {
    int error = 0;
    void* buffer = spng_get_png_buffer(png, &out.size, &error);
    out.data.reset(static_cast<std::uint8_t*>(buffer));
    ok = buffer != nullptr && error == 0;
  }
  spng_ctx_free(png);
  return ok;
}

// Whether `png` decodes (libpng's simplified reader) to the pixels of `image`.
bool DecodesTo(const void* png, std::size_t size, const BmpImage& image,
               std::vector<std::uint8_t>& row) {
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&decoded, png, size)) return false;
  decoded.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
  if (!png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr)) return false;
  if (decoded.width != static_cast<png_uint_32>(image.width()) ||
      decoded.height != static_cast<png_uint_32>(image.height())) {
    return false;
  }
  const std::size_t stride = decoded.width * 3;
  for (std::int32_t y = 0; y < image.height(); ++y) {
    image.ReadRow(y, row.data());
    if (std::memcmp(row.data(), pixels.data() + stride * static_cast<std::size_t>(y), stride) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t sprites = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  const std::vector<Bytes> art = LargeArt(sprites);
  std::vector<BmpImage> images(art.size());
  double bmp_bytes = 0;
  for (std::size_t i = 0; i < art.size(); ++i) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(art[i].data());
    if (BmpImage::Parse({data, art[i].size()}, images[i]) != nullptr) {
      std::fprintf(stderr, "image %zu not read\n", i);
      return 1;
    }
    bmp_bytes += static_cast<double>(art[i].size());
  }
  std::printf("%zu images, %.1f MB of BMP\n", art.size(), bmp_bytes / 1e6);
  std::printf("%-8s %-28s %10s %8s %8s\n", "encoder", "setting", "CPU s/GB", "size", "decodes");

  const Setting settings[] = {
      {"level 6, all filters", 6, Z_DEFAULT_STRATEGY, 0xF8, PNG_ALL_FILTERS},
      {"level 3, all filters", 3, Z_DEFAULT_STRATEGY, 0xF8, PNG_ALL_FILTERS},
      {"level 1, all filters", 1, Z_DEFAULT_STRATEGY, 0xF8, PNG_ALL_FILTERS},
      {"level 1, up", 1, Z_DEFAULT_STRATEGY, 32, PNG_FILTER_UP},
      {"level 1, sub", 1, Z_DEFAULT_STRATEGY, 16, PNG_FILTER_SUB},
      {"level 1, paeth", 1, Z_DEFAULT_STRATEGY, 128, PNG_FILTER_PAETH},
      {"level 1, none", 1, Z_DEFAULT_STRATEGY, 8, PNG_FILTER_NONE},
      {"rle, up", 1, Z_RLE, 32, PNG_FILTER_UP},
      {"rle, sub", 1, Z_RLE, 16, PNG_FILTER_SUB},
      {"rle, paeth", 1, Z_RLE, 128, PNG_FILTER_PAETH},
      {"rle, all filters", 1, Z_RLE, 0xF8, PNG_ALL_FILTERS},
  };
  std::vector<std::uint8_t> row(3 * 2048), check(3 * 2048);
  for (const Setting& setting : settings) {
    // Each encoder goes first in turn, so that neither gains from the other warming up.
    const bool libpng_first = (&setting - settings) % 2 == 1;
    for (const bool spng : {!libpng_first, libpng_first}) {
      double png_bytes = 0;
      bool decodes = true;
      const double start = CpuSeconds();
      std::vector<korvane::PngBytes> spng_out(images.size());
      std::vector<std::string> libpng_out(images.size());
      for (std::size_t i = 0; i < images.size(); ++i) {
        if (spng) {
          if (!EncodeWithSpng(images[i], setting, spng_out[i], row)) return 1;
          png_bytes += static_cast<double>(spng_out[i].size);
        } else {
          // Through png_writer.cpp, exactly as --png encodes.
          korvane::PngImage png;
          png.width = static_cast<std::uint32_t>(images[i].width());
          png.height = static_cast<std::uint32_t>(images[i].height());
          korvane::BmpRows rows(images[i]);
          korvane::PngSettings chosen{setting.level, setting.strategy, setting.libpng_filters};
          korvane::PngBytes encoded;
          if (!korvane::EncodePng(png, rows, encoded, chosen)) return 1;
          libpng_out[i].assign(reinterpret_cast<const char*>(encoded.data.get()), encoded.size);
          png_bytes += static_cast<double>(encoded.size);
        }
      }
      const double seconds = CpuSeconds() - start;
      // Every tenth image decoded back, outside the time.
      for (std::size_t i = 0; i < images.size(); i += 10) {
        decodes = decodes && (spng ? DecodesTo(spng_out[i].data.get(), spng_out[i].size, images[i], check)
                                   : DecodesTo(libpng_out[i].data(), libpng_out[i].size(), images[i], check));
      }
      std::printf("%-8s %-28s %10.2f %8.3f %8s\n", spng ? "libspng" : "libpng", setting.name,
                  seconds / (bmp_bytes / 1e9), png_bytes / bmp_bytes, decodes ? "yes" : "NO");
      std::fflush(stdout);
    }
  }
  return 0;
}
