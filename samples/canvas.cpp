/*
 * Rasterises shapes into a row-major array of RGBA pixels. Ellipses, polygons and strokes each
 * give FillShape a bounding box and an inside test; it counts the samples that pass in each pixel
 * and hands their share to Blend. Rectangles and gradients skip the sampling and reach Blend
 * through FillRect at full coverage. Blend composites over what is already there, so the order of
 * calls is the stacking order, while Set simply overwrites.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvane::samples {

namespace {

// Rounds first, then clamps: 127.5 gives 128, 300 gives 255 and -3 gives 0. The bounds are long
// because std::lround returns long and std::clamp needs one type.
std::uint8_t Channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Projects p onto the line through a and b and limits t to [0, 1], so past an end the distance is
// to that end point. This is what rounds the ends of strokes. For a = (0, 0), b = (10, 0), p =
// (13, 4), t is 1.3, clamped to 1, and the distance is 5.
double DistanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length_squared = dx * dx + dy * dy;
  double t = 0;
  // If a and b coincide, t stays 0, which avoids a division by zero and measures the distance to
  // a.
  if (length_squared > 0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_squared, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

Rgba Mix(Rgba from, Rgba to, double t) {
  // The bytes promote to int, so b - a may be negative: 200 to 100 at t = 0.25 gives 175.
  auto lerp = [t](std::uint8_t a, std::uint8_t b) { return Channel(a + (b - a) * t); };
  return {lerp(from.r, to.r), lerp(from.g, to.g), lerp(from.b, to.b), lerp(from.a, to.a)};
}

Canvas::Canvas(int width, int height, Rgba fill, Edges edges)
    : width_(width), height_(height), edges_(edges) {
  // Must come before the casts below, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0) throw std::invalid_argument("canvas size must be positive");
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

void Canvas::Set(int x, int y, Rgba color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[Index(x, y)] = color;
}

void Canvas::Blend(int x, int y, Rgba color, double coverage) {
  // FillRect does no clipping of its own and relies on this test.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const double source_alpha = color.a / 255.0 * std::clamp(coverage, 0.0, 1.0);
  // Past this point alpha is above zero, so the division in `over` is defined.
  if (source_alpha <= 0) return;
  Rgba& target = pixels_[Index(x, y)];
  const double target_alpha = target.a / 255.0;
  const double alpha = source_alpha + target_alpha * (1 - source_alpha);
  auto over = [&](std::uint8_t source, std::uint8_t below) {
    // Colours are stored unpremultiplied, hence the division. Half coverage of an opaque 200 over
    // an opaque 100 gives 150; over a transparent pixel it keeps 200 and stores alpha 128.
    return Channel((source * source_alpha + below * target_alpha * (1 - source_alpha)) / alpha);
  };
  target = {over(color.r, target.r), over(color.g, target.g), over(color.b, target.b),
            Channel(alpha * 255)};
}

void Canvas::FillRect(int x, int y, int width, int height, Rgba color) {
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) Blend(column, row, color);
  }
}

void Canvas::VerticalGradient(int x, int y, int width, int height, Rgba top, Rgba bottom) {
  for (int row = 0; row < height; ++row) {
    // Dividing by height - 1 makes the last row exactly `bottom`: five rows use 0, 0.25, 0.5, 0.75
    // and 1. A single row takes `top`.
    const double t = height > 1 ? static_cast<double>(row) / (height - 1) : 0.0;
    FillRect(x, y + row, width, 1, Mix(top, bottom, t));
  }
}

void Canvas::FillCircle(Point centre, double radius, Rgba color) {
  FillEllipse(centre, radius, radius, color);
}

void Canvas::FillEllipse(Point c, double rx, double ry, Rgba color) {
  FillShape(c.x - rx, c.y - ry, c.x + rx, c.y + ry,
            [&](double x, double y) {
              const double u = (x - c.x) / rx;
              const double v = (y - c.y) / ry;
              return u * u + v * v <= 1.0;
            },
            color);
}

void Canvas::FillPolygon(const std::vector<Point>& corners, Rgba color) {
  // Also protects corners[0] below from an empty list.
  if (corners.size() < 3) return;
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // Even-odd rule: a sample is inside when a ray to its right crosses an odd number of edges.
  FillShape(x0, y0, x1, y1,
            [&](double x, double y) {
              bool inside = false;
              // j trails i and starts at the last corner, so the closing edge is tested too.
              for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
                const Point& a = corners[i];
                const Point& b = corners[j];
                // The first test passes only for edges that straddle y, which rules out horizontal
                // ones and so a zero divisor. Edge (0, 0) to (4, 4) at y = 1 crosses at x = 1, so
                // a sample at x = 0.5 toggles.
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                  inside = !inside;
                }
              }
              return inside;
            },
            color);
}

void Canvas::DrawLine(Point from, Point to, double thickness, Rgba color) {
  const double half = thickness / 2;
  FillShape(std::min(from.x, to.x) - half, std::min(from.y, to.y) - half,
            std::max(from.x, to.x) + half, std::max(from.y, to.y) + half,
            [&](double x, double y) { return DistanceToSegment({x, y}, from, to) <= half; }, color);
}

void Canvas::DrawPolyline(const std::vector<Point>& points, double thickness, Rgba color,
                          bool closed) {
  if (points.size() < 2) return;
  // One shape for the whole line, so the joins are not painted twice with a translucent colour.
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  const double half = thickness / 2;
  // Four points make three segments when open and four when closed; the modulo below then joins
  // the last point to the first.
  const std::size_t segments = closed ? points.size() : points.size() - 1;
  FillShape(x0 - half, y0 - half, x1 + half, y1 + half,
            [&](double x, double y) {
              for (std::size_t i = 0; i < segments; ++i) {
                if (DistanceToSegment({x, y}, points[i], points[(i + 1) % points.size()]) <= half) {
                  return true;
                }
              }
              return false;
            },
            color);
}

void Canvas::FillShape(double x0, double y0, double x1, double y1, const Inside& inside,
                       Rgba color) {
  const int grid = edges_ == Edges::kSmooth ? 4 : 1;
  const int first_column = std::max(0, static_cast<int>(std::floor(x0)));
  // Limiting the box to the canvas saves testing invisible pixels. The bound is inclusive, so a
  // column just past the shape may be visited, but its samples fail the inside test.
  const int last_column = std::min(width_ - 1, static_cast<int>(std::ceil(x1)));
  const int first_row = std::max(0, static_cast<int>(std::floor(y0)));
  const int last_row = std::min(height_ - 1, static_cast<int>(std::ceil(y1)));
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = first_column; column <= last_column; ++column) {
      int hits = 0;
      for (int sy = 0; sy < grid; ++sy) {
        for (int sx = 0; sx < grid; ++sx) {
          // Samples sit at the centres of the sub-cells: 0.125, 0.375, 0.625 and 0.875 for a grid
          // of 4, and 0.5 for a grid of 1.
          if (inside(column + (sx + 0.5) / grid, row + (sy + 0.5) / grid)) ++hits;
        }
      }
      // Four hits of 16 blend at 0.25; with a grid of 1 a hit is full coverage.
      if (hits > 0) Blend(column, row, color, static_cast<double>(hits) / (grid * grid));
    }
  }
}

}  // namespace korvane::samples
