// korvane-bench-generate KIND PROJECT: writes a deterministic benchmark project with the GM6
// fixture builder and prints its figures, one "key value" line each.
//
//   large       about 1 GiB of media once inflated: 1800 sprites of 5 subimages of 24-bit
//               art (128 to 256 pixels a side), sounds of 3 to 8 MiB, large backgrounds
//   many-small  100,000 subimages of at most 24x24 pixels, which puts the weight on what
//               every item costs rather than on inflating
//   large-8     the media of `large` as a version-8.0 project: every entry a compressed
//               block, sprites and backgrounds as raw BGRA pixels, sounds stored raw
//   medium      about 12 MiB of media once inflated (120 sprites of 4 subimages of 64 to
//               128 pixels a side, sounds of 256 KiB to 1 MiB): one of the many projects
//               of the --batch measurement
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gm6_fixture.h"
#include "synthetic_media.h"

namespace {

// The generator is written in the fixture builder's and the synthetic media's own terms.
using namespace korvane::bench;
using namespace korvane::fixture;

// Runs body(i) for i in [0, count) on every core. Each result depends on its index alone,
// so the project comes out the same whatever the number of threads.
template <typename Body>
void ForEachIndex(std::size_t count, Body body) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      try {
        for (std::size_t i = next++; i < count && !failed; i = next++) body(i);
      } catch (...) {
        if (!failed.exchange(true)) failure = std::current_exception();
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

std::string Numbered(const char* stem, std::size_t index, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%0*zu", stem, digits, index);
  return text;
}

// What one kind of project holds.
struct Recipe {
  const char* name;
  std::size_t sprites;
  int subimages;
  std::size_t empty_slot_every;  // every Nth sprite has its middle slot empty (0: never)
  std::vector<int> sides;        // subimage widths and heights are drawn from these
  std::vector<std::size_t> sound_sizes;
  std::vector<std::pair<int, int>> backgrounds;
  std::pair<int, int> loading_image;
};

Recipe LargeRecipe() {
  constexpr std::size_t kMiB = 1 << 20;
  return {"large",
          1800,
          5,
          40,
          {128, 160, 192, 224, 256},
          {3 * kMiB, 4 * kMiB, 5 * kMiB, 6 * kMiB, 7 * kMiB, 8 * kMiB, 3 * kMiB, 4 * kMiB,
           5 * kMiB, 6 * kMiB},
          {{1024, 768}, {800, 600}, {1600, 1200}, {2048, 1536}},
          {640, 480}};
}

Recipe ManySmallRecipe() {
  return {"many-small", 12500, 8, 0, {8, 16, 24}, {64 * 1024, 96 * 1024}, {{64, 64}, {96, 48}},
          {64, 48}};
}

Recipe MediumRecipe() {
  constexpr std::size_t kKiB = 1 << 10;
  return {"medium", 120, 4, 20, {64, 96, 128}, {256 * kKiB, 512 * kKiB, 1024 * kKiB},
          {{512, 384}, {640, 480}}, {320, 240}};
}

// A zlib block of `payload`, whose size is added to what the items' files will hold.
Block Packed(const Bytes& payload, std::atomic<std::int64_t>& inflated) {
  inflated += static_cast<std::int64_t>(payload.size());
  return Block::Zlib(payload);
}

// The pixels of a 24-bit bottom-up BMP as 8.x stores them: B, G, R, A (opaque), top row
// first, rows packed.
Bytes BgraOf(const Bytes& bmp, int width, int height) {
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::size_t offset = 54;
  Bytes pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = height; y-- > 0;) {
    const char* line = bmp.data() + offset + row * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      pixels.append(line + 3 * x, 3);
      pixels += '\xff';
    }
  }
  return pixels;
}

Project Build(const Recipe& recipe, std::atomic<std::int64_t>& inflated, bool eight) {
  const std::uint64_t kind = recipe.sprites;  // keeps the two kinds' content apart
  // An image as the version stores it: a zlib .bmp, or (8.x) raw BGRA pixels.
  const auto image = [&](int width, int height, std::uint64_t seed) {
    if (!eight) return Packed(SpriteBmp(width, height, seed), inflated);
    Bytes pixels = BgraOf(SpriteBmp(width, height, seed), width, height);
    inflated += static_cast<std::int64_t>(pixels.size());
    return Block::Raw(std::move(pixels));
  };
  Project p;
  p.version = eight ? 800 : 600;
  p.bar_mode = 2;
  p.back_bar = Packed(SpriteBmp(256, 24, Seed(kind, 1)), inflated);
  p.front_bar = Packed(SpriteBmp(256, 24, Seed(kind, 2)), inflated);
  p.loading_flag = 1;
  p.loading_image = Packed(
      SpriteBmp(recipe.loading_image.first, recipe.loading_image.second, Seed(kind, 3)), inflated);
  p.icon = Block::Raw(IcoIcon(Seed(kind, 4)));
  inflated += static_cast<std::int64_t>(p.icon.bytes.size());
  p.stretch_first = "Benchmark game";
  p.stretch_second = "Generated for measuring extraction";
  p.stretch_pairs = {{"author", "bench"}, {"version", "1"}};
  p.stretch_entries = {"note one", "note two", "note three"};

  p.sounds.resize(recipe.sound_sizes.size());
  ForEachIndex(p.sounds.size(), [&](std::size_t i) {
    Bytes wav = WavSound(recipe.sound_sizes[i], Seed(kind, 5, i));
    Block data = eight ? Block::Raw(wav) : Packed(wav, inflated);
    if (eight) inflated += static_cast<std::int64_t>(wav.size());
    p.sounds[i] = Sound{true, Numbered("snd_track_", i, 2), Numbered("track_", i, 2) + ".wav",
                        std::move(data)};
  });

  p.sprites.resize(recipe.sprites);
  ForEachIndex(recipe.sprites, [&](std::size_t i) {
    Random random(Seed(kind, 6, i));
    const auto sides = static_cast<std::uint32_t>(recipe.sides.size());
    const int width = recipe.sides[random.Below(sides)];
    const int height = recipe.sides[random.Below(sides)];
    Sprite& sprite = p.sprites[i];
    sprite.name = Numbered("spr_actor_", i, 5);
    sprite.width = width;
    sprite.height = height;
    for (int s = 0; s < recipe.subimages; ++s) {
      const bool empty = recipe.empty_slot_every != 0 && i % recipe.empty_slot_every == 0 &&
                         s == recipe.subimages / 2;
      sprite.subimages.push_back(
          empty ? Slot{} : Slot{image(width, height, Seed(kind, 7 + s, i))});
    }
  });

  for (std::size_t i = 0; i < recipe.backgrounds.size(); ++i) {
    const auto [width, height] = recipe.backgrounds[i];
    p.backgrounds.push_back(Background{true, Numbered("bg_level_", i, 2),
                                       {image(width, height, Seed(kind, 8, i))},
                                       {},
                                       width,
                                       height});
  }
  return p;
}

struct Figures {
  std::int64_t items = 0;
  std::int64_t stored_bytes = 0;
  std::int64_t largest_block = 0;

  void Add(const Block& block) {
    ++items;
    const auto size = static_cast<std::int64_t>(block.bytes.size());
    stored_bytes += size;
    largest_block = std::max(largest_block, size);
  }
  void Add(const Slot& slot) {
    if (slot) Add(*slot);
  }
};

Figures Measure(const Project& p) {
  Figures f;
  f.Add(p.back_bar);
  f.Add(p.front_bar);
  f.Add(p.loading_image);
  f.Add(p.icon);
  for (const Sound& s : p.sounds) f.Add(s.data);
  for (const Sprite& s : p.sprites) {
    for (const Slot& slot : s.subimages) f.Add(slot);
  }
  for (const Background& b : p.backgrounds) {
    for (const Slot& slot : b.images) f.Add(slot);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvane-bench-generate large|many-small|large-8|medium PROJECT\n");
    return 2;
  }
  const std::string kind = argv[1];
  Recipe recipe;
  const bool eight = kind == "large-8";
  if (kind == "large" || eight) {
    recipe = LargeRecipe();
  } else if (kind == "many-small") {
    recipe = ManySmallRecipe();
  } else if (kind == "medium") {
    recipe = MediumRecipe();
  } else {
    std::fprintf(stderr, "korvane-bench-generate: unknown kind %s\n", kind.c_str());
    return 2;
  }
  try {
    std::atomic<std::int64_t> inflated{0};
    const Project project = Build(recipe, inflated, eight);
    const Figures figures = Measure(project);
    const Bytes bytes = korvane::fixture::Serialize(project);
    korvane::fixture::WriteFile(argv[2], bytes);
    std::printf("kind %s\n", eight ? "large-8" : recipe.name);
    std::printf("items %lld\n", static_cast<long long>(figures.items));
    std::printf("inflated_bytes %lld\n", static_cast<long long>(inflated.load()));
    std::printf("stored_bytes %lld\n", static_cast<long long>(figures.stored_bytes));
    std::printf("largest_block %lld\n", static_cast<long long>(figures.largest_block));
    std::printf("file_bytes %lld\n", static_cast<long long>(bytes.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane-bench-generate: %s\n", e.what());
    return 1;
  }
  return 0;
}
