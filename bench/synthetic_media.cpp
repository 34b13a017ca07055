/*
 * Builds BMP, WAV and ICO files in memory, byte by byte, with all content drawn from a seed. Each
 * builder works out its sizes first, because the headers state them ahead of the data, then writes
 * the header and the pixels or samples. Every call runs its own generator, so calls share no
 * state. Within a call the order of draws is part of the result: adding, dropping or moving one
 * changes the bytes that depend on later draws.
 */
#include "synthetic_media.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "little_endian.h"

namespace korvane::bench {
namespace {

constexpr double kPi = 3.14159265358979323846;

using fixture::Put16;
using fixture::Put32;

struct Colour {
  int b, g, r;
};

// Braces evaluate left to right, so blue, green and red are drawn in that fixed order; as function
// arguments their order would be unspecified.
Colour AnyColour(Random& random) {
  return {static_cast<int>(random.Below(256)), static_cast<int>(random.Below(256)),
          static_cast<int>(random.Below(256))};
}

// Clamps because gradients and noise overshoot: 270 becomes 255, where a bare cast would wrap it
// to 14.
std::uint8_t Channel(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// BITMAPINFOHEADER for an uncompressed bottom-up image.
void PutInfoHeader(Bytes& out, int width, int height, int bits, std::uint32_t image_size) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  // A positive height means bottom-up rows. IcoIcon passes twice its image's height here.
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, 0);  // no compression
  Put32(out, image_size);
  // The unit is pixels per metre: 72 / 0.0254 is about 2835.
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
}

// Covers x0 up to but not including x1, and likewise for y. It may reach past the image edge,
// since the pixel loop only tests coordinates against it.
struct Patch {
  int x0, y0, x1, y1;
  Colour colour;
};

}  // namespace

std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Seed(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  // The products wrap modulo 2^64, and the differing multipliers make the order of the arguments
  // matter.
  Random mix(a * 0x100000001B3ULL ^ b * 0xC2B2AE3D27D4EB4FULL ^ c * 0x165667B19E3779F9ULL);
  return mix.Next();
}

Bytes SpriteBmp(int width, int height, std::uint64_t seed) {
  Random random(seed);
  const bool textured = random.Below(4) == 0;
  const Colour background = AnyColour(random);
  const Colour from = AnyColour(random);
  const Colour to = AnyColour(random);
  const Colour outline = {static_cast<int>(random.Below(48)), static_cast<int>(random.Below(48)),
                          static_cast<int>(random.Below(48))};
  static constexpr int kNoise[] = {0, 2, 4, 8, 16};
  const int noise = kNoise[random.Below(5)];
  const double centre_x = width * (0.4 + random.Below(21) / 100.0);
  const double centre_y = height * (0.4 + random.Below(21) / 100.0);
  const double radius_x = width * (0.25 + random.Below(20) / 100.0);
  const double radius_y = height * (0.25 + random.Below(20) / 100.0);
  const double slope_x = (static_cast<int>(random.Below(201)) - 100) / 100.0;
  const double slope_y = (static_cast<int>(random.Below(201)) - 100) / 100.0;
  // The added 1 keeps the divisor above zero when both slopes are 0.
  const double span = (std::abs(slope_x) * width + std::abs(slope_y) * height) + 1.0;
  Patch patches[3];
  for (Patch& p : patches) {
    // Width and height must be at least 1, as Below(0) would divide by zero.
    p.x0 = static_cast<int>(random.Below(static_cast<std::uint32_t>(width)));
    p.y0 = static_cast<int>(random.Below(static_cast<std::uint32_t>(height)));
    p.x1 = p.x0 + 1 + static_cast<int>(random.Below(static_cast<std::uint32_t>(width / 4 + 1)));
    p.y1 = p.y0 + 1 + static_cast<int>(random.Below(static_cast<std::uint32_t>(height / 4 + 1)));
    p.colour = AnyColour(random);
  }

  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 + 3 = 18, masked down to 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const auto image_size = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height));
  Bytes out;
  out.reserve(54 + image_size);
  out += "BM";
  Put32(out, 54 + image_size);
  Put32(out, 0);
  Put32(out, 54);
  PutInfoHeader(out, width, height, 24, image_size);

  const std::size_t pixels_at = out.size();
  // Zero-filled so that the row padding, which the loop never writes, is defined. The row pointer
  // is taken only after this resize, which may move the buffer.
  out.resize(pixels_at + image_size, '\0');
  auto* row = reinterpret_cast<std::uint8_t*>(out.data() + pixels_at);
  const int spread = 2 * noise + 1;
  for (int y = 0; y < height; ++y, row += stride) {
    for (int x = 0; x < width; ++x) {
      Colour c = background;
      const double dx = (x - centre_x) / radius_x;
      const double dy = (y - centre_y) / radius_y;
      const double inside = dx * dx + dy * dy;
      if (textured || inside <= 1.0) {
        // The distance is squared, so the outline starts at about 0.91 of the radius.
        if (!textured && inside > 0.82) {
          c = outline;
        } else {
          const double t = (slope_x * x + slope_y * y) / span + 0.5;
          // One draw serves all three channels, each from its own shift. With noise 4, spread is 9
          // and the jitter runs from -4 to 4.
          const std::uint64_t bits = random.Next();
          auto shade = [&](int a, int b, int shift) {
            const int jitter = noise == 0 ? 0 : static_cast<int>((bits >> shift) % spread) - noise;
            return static_cast<int>(a + (b - a) * t) + jitter;
          };
          c = {shade(from.b, to.b, 0), shade(from.g, to.g, 21), shade(from.r, to.r, 42)};
        }
        // Tested only inside the figure, so the ellipse clips the patches; where they overlap, the
        // last one wins.
        for (const Patch& p : patches) {
          if (x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1) c = p.colour;
        }
      }
      row[3 * x] = Channel(c.b);
      row[3 * x + 1] = Channel(c.g);
      row[3 * x + 2] = Channel(c.r);
    }
  }
  return out;
}

Bytes WavSound(std::size_t bytes, std::uint64_t seed) {
  Random random(seed);
  constexpr std::uint32_t kRate = 44100;
  // The floor of 48 keeps the subtraction from wrapping and leaves at least one frame. For 1000
  // bytes: 956 / 4 = 239 frames.
  const std::size_t frames = (std::max<std::size_t>(bytes, 48) - 44) / 4;
  const auto data_size = static_cast<std::uint32_t>(frames * 4);
  Bytes out;
  out.reserve(44 + data_size);
  out += "RIFF";
  Put32(out, 36 + data_size);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 2);  // stereo
  Put32(out, kRate);
  Put32(out, kRate * 4);
  Put16(out, 4);
  Put16(out, 16);
  out += "data";
  Put32(out, data_size);

  double base[3], glide[3], phase[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    base[k] = 110.0 * (1 + random.Below(8));
    glide[k] = (static_cast<int>(random.Below(201)) - 100) / 100.0;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    const double seconds = static_cast<double>(i) / kRate;
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      // Phase is accumulated step by step so that the changing pitch, within 25% of its base,
      // causes no jumps in the wave.
      phase[k] += 2 * kPi * base[k] * (1.0 + 0.25 * std::sin(seconds * glide[k])) / kRate;
      sum += std::sin(phase[k]);
    }
    const double envelope = 0.5 + 0.5 * std::sin(seconds * 2.0);
    const std::uint64_t bits = random.Next();
    // Peaks at 3 * 7000 + 256 = 21256, within 16 bits.
    const int left = static_cast<int>(sum * 7000 * envelope) + static_cast<int>(bits % 513) - 256;
    const int right =
        static_cast<int>(sum * 6000 * envelope) + static_cast<int>((bits >> 32) % 513) - 256;
    Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(left)));
    Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(right)));
  }
  return out;
}

Bytes IcoIcon(std::uint64_t seed) {
  constexpr int kSide = 32;
  constexpr std::uint32_t kPixels = kSide * kSide * 4;
  constexpr std::uint32_t kMask = kSide * 4;  // 1 bit a pixel, rows padded to 4 bytes
  constexpr std::uint32_t kImage = 40 + kPixels + kMask;
  Random random(seed);
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, 1);  // one image
  out += static_cast<char>(kSide);
  out += static_cast<char>(kSide);
  out += '\0';  // no palette
  out += '\0';
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, kImage);
  Put32(out, 6 + 16);
  // An icon's header counts the colour rows and the mask rows together, hence the doubled height.
  PutInfoHeader(out, kSide, 2 * kSide, 32, kPixels + kMask);
  const Colour colour = AnyColour(random);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      out += static_cast<char>(Channel(colour.b + d / 4));
      out += static_cast<char>(Channel(colour.g + d / 8));
      out += static_cast<char>(Channel(colour.r - d / 4));
      // Opaque within 15 pixels of the centre, transparent beyond: a corner has d = 512 against
      // the limit of 225.
      out += static_cast<char>(d < 15 * 15 ? 0xFF : 0x00);
    }
  }
  // An all-zero mask hides nothing, leaving transparency to the alpha bytes.
  out.append(kMask, '\0');
  return out;
}

}  // namespace korvane::bench
