#pragma once

// Windows bitmap files, the form in which a GM6 project stores every image.

#include "canvas.h"
#include "little_endian.h"

namespace korvane::samples {

// A BITMAPINFOHEADER bitmap header for `width` x `height` pixels of `bits_per_pixel`, with
// `height_field` as the stored height (an icon image stores twice its height).
void PutBitmapInfoHeader(std::string& out, int width, int height_field, int bits_per_pixel,
                         std::uint32_t image_size);

// A complete .bmp file: 24 bits per pixel, bottom-up rows padded to 4 bytes. Alpha is dropped;
// the demo's images are opaque.
std::string EncodeBmp24(const Canvas& canvas);

}  // namespace korvane::samples
