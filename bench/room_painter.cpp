// korvane-bench-painter [--seconds S] [SCRATCH_DIR]
//
// Times the room painter alone (RoomPainter, the rows RoomPicture hands to the PNG
// encoder, without the encoder) on rooms of a few shapes, built from images kept as the
// walk keeps them (KeptImages, in a scratch file of an output folder in SCRATCH_DIR or
// $TMPDIR):
//   tiled      1280 x 960, the room's colour and a 64 x 64 background tiled both ways
//   tiles      1024 x 768, a tiled background and 3,072 tiles of 16 x 16 (some pixels
//              transparent) from a 256 x 256 tileset, at four depths
//   instances  1024 x 768, a stretched 640 x 480 background and 2,000 instances of a
//              32 x 32 sprite with soft edges
//   large      16,384 x 2,048 (32 Mi pixels, the largest drawn at full size), a tiled
//              background and a tiled foreground with transparent pixels
//   scaled     40,000 x 30,000, drawn at 1:3, the same two layers and 4,096 tiles
// For each it prints the pixels of the picture and the pixels drawn (RoomPainter::Cost)
// per second, the best of several passes over at least S seconds (default 1), the
// picture's pixels per second drawn and encoded as a PNG (as RoomPicture stores it, the
// best of two), and a checksum of the rows, which a build of another commit must print
// alike.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "everything/kept_images.h"
#include "everything/room_painter.h"
#include "everything/room_picture.h"
#include "images/png_writer.h"
#include "writing/output_folder.h"

namespace {

using korvane::KeptImage;
using korvane::KeptImages;
using korvane::RoomPicture;

std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// B, G, R, A pixels of `w` x `h`; `alpha` gives each pixel's alpha from its position.
template <typename Alpha>
std::vector<std::uint8_t> Pixels(std::int32_t w, std::int32_t h, std::uint32_t seed,
                                 const Alpha& alpha) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t v = Mix(seed + static_cast<std::uint32_t>(y * w + x));
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v >> 16);
      p[3] = alpha(x, y, v);
    }
  }
  return px;
}

struct Room {
  const char* name;
  std::int32_t width, height;
  bool colour;
  std::vector<RoomPicture::Layer> layers;
  std::vector<RoomPicture::Drawn> drawn;
};

// Counts what the encoder writes and keeps nothing.
class NullSink final : public korvane::FileSink {
 public:
  bool Write(const std::uint8_t*, std::size_t count) override {
    bytes += count;
    return true;
  }
  std::uint64_t bytes = 0;
};

struct Timing {
  double seconds = 1e30;
  double encoded_seconds = 1e30;  // drawn and encoded as RoomPicture stores it
  std::uint64_t checksum = 0;
  std::uint64_t cost = 0;
  std::uint64_t pixels = 0;
};

Timing Time(const KeptImages& kept, Room room, double least_seconds) {
  std::stable_sort(room.drawn.begin(), room.drawn.end(),
                   [](const auto& a, const auto& b) { return a.depth > b.depth; });
  const RoomPicture::Size size = *RoomPicture::SizeFor(room.width, room.height);
  const std::size_t bytes = room.colour ? 3 : 4;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(size.width) * bytes);
  Timing best;
  best.pixels = static_cast<std::uint64_t>(size.width) * size.height;
  double spent = 0;
  for (int pass = 0; pass < 3 || spent < least_seconds; ++pass) {
    korvane::RoomPainter painter(kept, size, room.width, room.height, room.colour, 0x336699,
                                 room.layers, room.drawn);
    best.cost = painter.Cost();
    std::uint64_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t y = 0; y < size.height; ++y) {
      painter.Row(static_cast<std::uint32_t>(y), row.data());
      // A few bytes of every row, so that no row is left undrawn; the whole row every
      // 61st, so that the checksum sees every column somewhere.
      if (y % 61 == 0) {
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < row.size(); ++i) bytes += row[i] * (i % 251 + 1);
        sum = sum * 31 + bytes;
      } else {
        sum = sum * 31 + row[static_cast<std::size_t>(y) % row.size()];
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    spent += seconds;
    best.seconds = std::min(best.seconds, seconds);
    best.checksum = sum;
  }
  // The same rows through the PNG encoder, as a picture is stored: what a pixel of a
  // picture costs in all.
  for (int pass = 0; pass < 2; ++pass) {
    korvane::RoomPainter painter(kept, size, room.width, room.height, room.colour, 0x336699,
                                 room.layers, room.drawn);
    korvane::PngImage png;
    png.width = static_cast<std::uint32_t>(size.width);
    png.height = static_cast<std::uint32_t>(size.height);
    png.alpha = !room.colour;
    NullSink sink;
    const auto start = std::chrono::steady_clock::now();
    korvane::PngContent(png, painter).Produce(sink);
    best.encoded_seconds = std::min(
        best.encoded_seconds,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  double least = 1;
  std::string scratch;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      least = std::atof(argv[++i]);
    } else {
      scratch = argv[i];
    }
  }
  if (scratch.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    scratch = tmp && *tmp ? tmp : "/tmp";
  }
  std::string dir = scratch + "/korvane-bench-painter-XXXXXX";
  if (!::mkdtemp(dir.data())) {
    std::perror("korvane-bench-painter: mkdtemp");
    return 1;
  }
  int status = 0;
  {
    korvane::OutputFolder output(dir + "/out");
    KeptImages kept(output);
    const auto opaque = [](std::int32_t, std::int32_t, std::uint32_t) -> std::uint8_t { return 255; };
    // A tileset whose tiles have a transparent border and a few half-transparent pixels.
    const auto tileset_alpha = [](std::int32_t x, std::int32_t y, std::uint32_t v) -> std::uint8_t {
      if (x % 16 == 0 || y % 16 == 0) return 0;
      return v % 11 == 0 ? static_cast<std::uint8_t>(v >> 24) : 255;
    };
    // A round sprite with soft edges.
    const auto round = [](std::int32_t x, std::int32_t y, std::uint32_t) -> std::uint8_t {
      const int dx = 2 * x - 31, dy = 2 * y - 31, r = dx * dx + dy * dy;
      return r > 1024 ? 0 : r > 784 ? static_cast<std::uint8_t>((1024 - r) / 2) : 255;
    };
    // A foreground mostly see-through.
    const auto sparse = [](std::int32_t x, std::int32_t y, std::uint32_t v) -> std::uint8_t {
      return (x + y) % 7 == 0 ? static_cast<std::uint8_t>(v >> 24 | 1) : 0;
    };
    const auto keep = [&](std::int32_t index, std::int32_t w, std::int32_t h,
                          const std::vector<std::uint8_t>& px) -> KeptImage {
      kept.BeginBackground(index, "b" + std::to_string(index));
      kept.KeepBgra(0, px, w, h);
      const auto* b = kept.Background(index);
      if (!b || !b->image) {
        std::fprintf(stderr, "korvane-bench-painter: an image could not be kept\n");
        std::exit(1);
      }
      return *b->image;
    };
    const KeptImage texture = keep(0, 64, 64, Pixels(64, 64, 1, opaque));
    const KeptImage tileset = keep(1, 256, 256, Pixels(256, 256, 2, tileset_alpha));
    const KeptImage sprite = keep(2, 32, 32, Pixels(32, 32, 3, round));
    const KeptImage backdrop = keep(3, 640, 480, Pixels(640, 480, 4, opaque));
    const KeptImage mist = keep(4, 96, 80, Pixels(96, 80, 5, sparse));

    const auto tiles = [&](std::int32_t count, std::int32_t w, std::int32_t h) {
      std::vector<RoomPicture::Drawn> drawn;
      for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t v = Mix(static_cast<std::uint32_t>(i) + 77);
        drawn.push_back({static_cast<std::int32_t>(v % 4) * 10,
                         static_cast<std::int32_t>(Mix(v) % static_cast<std::uint32_t>(w)) - 8,
                         static_cast<std::int32_t>(Mix(v + 1) % static_cast<std::uint32_t>(h)) - 8,
                         static_cast<std::int32_t>(v >> 8 & 15) * 16,
                         static_cast<std::int32_t>(v >> 12 & 15) * 16, 16, 16, tileset});
      }
      return drawn;
    };
    std::vector<Room> rooms;
    rooms.push_back({"tiled", 1280, 960, true, {{texture, 5, 7, true, true, false, false}}, {}});
    rooms.push_back({"tiles", 1024, 768, true, {{texture, 0, 0, true, true, false, false}},
                     tiles(3072, 1024, 768)});
    {
      Room r{"instances", 1024, 768, false, {{backdrop, 0, 0, false, false, true, false}}, {}};
      for (std::int32_t i = 0; i < 2000; ++i) {
        const std::uint32_t v = Mix(static_cast<std::uint32_t>(i) + 999);
        r.drawn.push_back({static_cast<std::int32_t>(v % 3),
                           static_cast<std::int32_t>(v % 1040) - 16,
                           static_cast<std::int32_t>((v >> 11) % 784) - 16, 0, 0, 32, 32, sprite});
      }
      rooms.push_back(std::move(r));
    }
    rooms.push_back({"large", 16384, 2048, true,
                     {{texture, 0, 0, true, true, false, false}, {mist, 3, 1, true, true, false, true}},
                     {}});
    rooms.push_back({"scaled", 40000, 30000, false,
                     {{texture, 0, 0, true, true, false, false}, {mist, 3, 1, true, true, false, true}},
                     tiles(4096, 40000, 30000)});

    for (const Room& room : rooms) {
      const Timing t = Time(kept, room, least);
      std::printf("painter\t%s\t%.1f Mpx/s\t%.1f Mpx drawn/s\t%.1f Mpx/s with PNG\t%llu px\t%016llx\n",
                  room.name, static_cast<double>(t.pixels) / t.seconds / 1e6,
                  static_cast<double>(t.cost) / t.seconds / 1e6,
                  static_cast<double>(t.pixels) / t.encoded_seconds / 1e6,
                  static_cast<unsigned long long>(t.pixels),
                  static_cast<unsigned long long>(t.checksum));
      std::fflush(stdout);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
