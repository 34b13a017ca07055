// Compares two PNG pictures pixel by pixel (scripts/tiled-check: a room's picture against
// the one Tiled's renderer draws of its map).
//
//   korvane_picture_compare A.png B.png [X Y]
//
// Compares A with the part of B of A's size from (X, Y) (default 0, 0; B may be larger).
// Prints "SAME NEAR TOTAL" (the pixels of equal R, G, B, A, every fully transparent pixel
// equal to any other; those that differ by at most 1 in every channel, the rounding by which
// two ways of blending a partly transparent pixel over another part; and all of them) and
// exits 0; exits 1 with a line on standard error when a
// file cannot be read or B does not hold that part. The first few pixels that differ are
// named on standard error.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool Read(const char* path, png_image& image, std::vector<png_byte>& pixels) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s A.png B.png [X Y]\n", argv[0]);
    return 2;
  }
  png_image a, b;
  std::vector<png_byte> pa, pb;
  if (!Read(argv[1], a, pa) || !Read(argv[2], b, pb)) {
    std::fprintf(stderr, "cannot read %s\n", pa.empty() ? argv[1] : argv[2]);
    return 1;
  }
  const unsigned long ox = argc == 5 ? std::strtoul(argv[3], nullptr, 10) : 0;
  const unsigned long oy = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0;
  if (a.width + ox > b.width || a.height + oy > b.height) {
    std::fprintf(stderr, "sizes differ: %ux%u, %ux%u\n", a.width, a.height, b.width, b.height);
    return 1;
  }
  unsigned long long same = 0, close = 0, shown = 0;
  const unsigned long long total = static_cast<unsigned long long>(a.width) * a.height;
  for (png_uint_32 row = 0; row < a.height; ++row) {
    for (png_uint_32 column = 0; column < a.width; ++column) {
      const png_byte* x = &pa[(static_cast<std::size_t>(row) * a.width + column) * 4];
      const png_byte* y = &pb[((row + oy) * static_cast<std::size_t>(b.width) + column + ox) * 4];
      if ((x[3] == 0 && y[3] == 0) || std::memcmp(x, y, 4) == 0) {
        ++same;
        continue;
      }
      bool near = true;
      for (int c = 0; c < 4; ++c) near = near && (x[c] > y[c] ? x[c] - y[c] : y[c] - x[c]) <= 1;
      if (near) {
        ++close;
      } else if (++shown <= 3) {
        std::fprintf(stderr, "(%u, %u): %u %u %u %u against %u %u %u %u\n", column, row, x[0],
                     x[1], x[2], x[3], y[0], y[1], y[2], y[3]);
      }
    }
  }
  std::printf("%llu %llu %llu\n", same, close, total);
  return 0;
}
