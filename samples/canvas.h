#pragma once

// A small RGBA raster with the handful of shapes the demo art needs. Shapes are rasterised by
// sampling each pixel on a fixed sub-pixel grid, so the result depends only on the arithmetic,
// never on time or chance, and the same program always draws the same bytes.

#include <cstdint>
#include <functional>
#include <vector>

namespace korvane::samples {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
};

inline constexpr Rgba kTransparent{0, 0, 0, 0};

// The colour `t` of the way from `from` to `to` (t in [0, 1]).
Rgba Mix(Rgba from, Rgba to, double t);

struct Point {
  double x = 0;
  double y = 0;
};

// How shape edges are drawn: smooth (4x4 samples per pixel, partial coverage blended) or
// crisp (one sample at the pixel's centre, every pixel either painted or left alone).
enum class Edges { kSmooth, kCrisp };

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = kTransparent, Edges edges = Edges::kSmooth);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row 0 is the top row.
  Rgba At(int x, int y) const { return pixels_[Index(x, y)]; }

  void Set(int x, int y, Rgba color);
  // Paints `color` over the pixel with the given share of it covered (source-over).
  void Blend(int x, int y, Rgba color, double coverage = 1.0);

  void FillRect(int x, int y, int width, int height, Rgba color);
  // Top-to-bottom gradient over the rows [y, y + height).
  void VerticalGradient(int x, int y, int width, int height, Rgba top, Rgba bottom);

  void FillCircle(Point centre, double radius, Rgba color);
  void FillEllipse(Point centre, double radius_x, double radius_y, Rgba color);
  void FillPolygon(const std::vector<Point>& corners, Rgba color);
  // A straight stroke with round ends.
  void DrawLine(Point from, Point to, double thickness, Rgba color);
  void DrawPolyline(const std::vector<Point>& points, double thickness, Rgba color, bool closed);

 private:
  using Inside = std::function<bool(double x, double y)>;
  // Paints every pixel of the box [x0, x1) x [y0, y1) by the share of its samples inside.
  void FillShape(double x0, double y0, double x1, double y1, const Inside& inside, Rgba color);
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  int width_;
  int height_;
  Edges edges_;
  std::vector<Rgba> pixels_;
};

}  // namespace korvane::samples
