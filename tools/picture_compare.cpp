// Compares two PNG pictures pixel by pixel (scripts/tiled-check: a room's picture against
// the one Tiled's renderer draws of its map).
//
//   korvane_picture_compare A.png B.png
//
// Prints "SAME TOTAL" (the pixels of equal R, G, B, A, every fully transparent pixel equal
// to any other, and all of them) and exits 0; exits 1 with a line on standard error when a
// file cannot be read or the sizes differ.

#include <png.h>

#include <cstdio>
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
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s A.png B.png\n", argv[0]);
    return 2;
  }
  png_image a, b;
  std::vector<png_byte> pa, pb;
  if (!Read(argv[1], a, pa) || !Read(argv[2], b, pb)) {
    std::fprintf(stderr, "cannot read %s\n", pa.empty() ? argv[1] : argv[2]);
    return 1;
  }
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "sizes differ: %ux%u, %ux%u\n", a.width, a.height, b.width, b.height);
    return 1;
  }
  unsigned long long same = 0;
  const unsigned long long total = static_cast<unsigned long long>(a.width) * a.height;
  for (unsigned long long i = 0; i < total; ++i) {
    const png_byte* x = &pa[i * 4];
    const png_byte* y = &pb[i * 4];
    if ((x[3] == 0 && y[3] == 0) || std::memcmp(x, y, 4) == 0) ++same;
  }
  std::printf("%llu %llu\n", same, total);
  return 0;
}
