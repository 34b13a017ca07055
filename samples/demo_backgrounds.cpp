#include "demo_backgrounds.h"

#include <cstdint>
#include <initializer_list>

namespace korvane::samples {

namespace {

struct Puff {
  double x;
  double y;
  double radius;
};

// A cloud is a row of overlapping puffs with a grey underside.
void DrawCloud(Canvas& canvas, std::initializer_list<Puff> puffs) {
  for (const Puff& puff : puffs) canvas.FillCircle({puff.x, puff.y + 2}, puff.radius, {200, 215, 235});
  for (const Puff& puff : puffs) canvas.FillCircle({puff.x, puff.y}, puff.radius, {255, 255, 255});
}

// A fixed scramble of a brick's place, standing in for randomness: the same brick always gets
// the same shade.
std::uint32_t BrickHash(int row, int column) {
  std::uint32_t h = static_cast<std::uint32_t>(row) * 73856093u ^ static_cast<std::uint32_t>(column) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

}  // namespace

Canvas SkyBackground() {
  Canvas canvas(160, 120, {0, 0, 0});
  canvas.VerticalGradient(0, 0, 160, 90, {70, 130, 220}, {185, 220, 250});

  canvas.FillCircle({128, 26}, 17, {255, 250, 200, 60});  // glow
  canvas.FillCircle({128, 26}, 13, {255, 245, 170, 90});
  canvas.FillCircle({128, 26}, 10, {255, 236, 120});

  DrawCloud(canvas, {{22, 28, 7}, {31, 23, 9}, {41, 27, 7}, {49, 30, 5}});
  DrawCloud(canvas, {{78, 46, 5}, {86, 42, 7}, {95, 45, 5}});
  DrawCloud(canvas, {{112, 58, 4}, {118, 55, 5}, {125, 58, 4}});

  canvas.FillEllipse({40, 104}, 70, 30, {110, 170, 120});  // far hills, hazy
  canvas.FillEllipse({135, 100}, 60, 24, {120, 178, 128});
  canvas.FillEllipse({100, 122}, 90, 26, {70, 150, 60});   // near hill
  canvas.FillEllipse({0, 125}, 60, 22, {60, 135, 50});
  canvas.VerticalGradient(0, 110, 160, 10, {60, 140, 50}, {40, 105, 35});
  return canvas;
}

Canvas BrickWall() {
  constexpr int kBrickWidth = 32;
  constexpr int kCourseHeight = 12;  // a brick and the mortar below it
  constexpr int kMortar = 2;
  constexpr Rgba kMortarColor{190, 180, 165};
  constexpr Rgba kBrickColors[] = {{170, 60, 45}, {155, 55, 40}, {180, 75, 50}, {145, 50, 42}};

  // 160 = 5 bricks and 120 = 10 courses (an even number, so the offset rows line up when tiled).
  Canvas canvas(160, 120, kMortarColor);
  for (int course = 0; course < canvas.height() / kCourseHeight; ++course) {
    const int y = course * kCourseHeight;
    const int offset = course % 2 == 0 ? 0 : kBrickWidth / 2;
    // One brick more than fits, starting left of the edge, so the cut bricks wrap around.
    for (int column = -1; column < canvas.width() / kBrickWidth; ++column) {
      const int x = column * kBrickWidth + offset;
      const int wrapped_column = (column + canvas.width() / kBrickWidth) % (canvas.width() / kBrickWidth);
      const Rgba face = kBrickColors[BrickHash(course, wrapped_column) % 4];
      const int width = kBrickWidth - kMortar;
      const int height = kCourseHeight - kMortar;
      canvas.FillRect(x, y, width, height, face);
      canvas.FillRect(x, y, width, 1, Mix(face, {255, 220, 200}, 0.35));              // lit top edge
      canvas.FillRect(x, y + height - 1, width, 1, Mix(face, {40, 10, 10}, 0.35));   // shaded bottom
      canvas.FillRect(x + width - 1, y + 1, 1, height - 2, Mix(face, {40, 10, 10}, 0.2));
    }
  }
  return canvas;
}

}  // namespace korvane::samples
