/*
 * Builds polygon outlines by stepping an angle evenly and projecting it around a centre with sine
 * and cosine, returning corners in drawing order.
 */
#include "shapes.h"

#include <cmath>
#include <numbers>

namespace korvane::samples {

std::vector<Point> StarCorners(Point centre, double outer_radius, double inner_radius, int points,
                               double rotation) {
  std::vector<Point> corners;
  for (int i = 0; i < points * 2; ++i) {
    // Even corners are tips and odd ones notches, so 5 points give 10 corners 36 degrees apart.
    const double radius = i % 2 == 0 ? outer_radius : inner_radius;
    const double angle = rotation + i * std::numbers::pi / points;
    corners.push_back({centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)});
  }
  return corners;
}

std::vector<Point> EllipseWedge(Point centre, double radius_x, double radius_y, double from,
                                double to, int steps) {
  std::vector<Point> corners{centre};
  // Both rim ends are included: 8 steps give 9 rim points, 10 corners with the centre.
  for (int i = 0; i <= steps; ++i) {
    const double angle = from + (to - from) * i / steps;
    corners.push_back({centre.x + radius_x * std::cos(angle), centre.y + radius_y * std::sin(angle)});
  }
  return corners;
}

}  // namespace korvane::samples
