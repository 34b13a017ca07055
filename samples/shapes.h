#pragma once

// Corner lists for the polygons the demo art is made of.

#include <vector>

#include "canvas.h"

namespace korvane::samples {

// A star with `points` tips, the first tip `rotation` radians clockwise from straight up.
std::vector<Point> StarCorners(Point centre, double outer_radius, double inner_radius, int points,
                               double rotation);

// The slice of an ellipse between two angles (radians, clockwise from the right, since y grows
// downwards), as a polygon from the centre along `steps` pieces of the rim.
std::vector<Point> EllipseWedge(Point centre, double radius_x, double radius_y, double from,
                                double to, int steps = 8);

}  // namespace korvane::samples
