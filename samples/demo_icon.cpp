#include "demo_icon.h"

#include "shapes.h"

namespace korvane::samples {

Canvas GameIcon(int size) {
  Canvas canvas(size, size, kTransparent);
  // Drawn on a 32-unit grid and scaled, so every size shows the same picture.
  const double unit = size / 32.0;
  const Point centre{16 * unit, 16 * unit};

  canvas.FillCircle(centre, 15.5 * unit, {15, 35, 90});
  // Rings from dark to light, off-centre towards the top left, shade the disc like a sphere.
  constexpr int kRings = 6;
  for (int ring = 0; ring < kRings; ++ring) {
    const double t = static_cast<double>(ring) / (kRings - 1);
    const Point ring_centre{centre.x - 3 * unit * t, centre.y - 3 * unit * t};
    canvas.FillCircle(ring_centre, (14 - 8 * t) * unit, Mix({30, 70, 180}, {90, 150, 240}, t));
  }
  canvas.FillPolygon(StarCorners({centre.x, centre.y + 0.5 * unit}, 11 * unit, 4.6 * unit, 5, 0),
                     {150, 80, 0});
  canvas.FillPolygon(StarCorners({centre.x, centre.y + 0.5 * unit}, 9.5 * unit, 4 * unit, 5, 0),
                     {255, 210, 40});
  canvas.FillEllipse({11 * unit, 8 * unit}, 5 * unit, 2.5 * unit, {255, 255, 255, 90});  // gloss
  return canvas;
}

}  // namespace korvane::samples
