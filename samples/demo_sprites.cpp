#include "demo_sprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "shapes.h"

namespace korvane::samples {

namespace {

// Every frame has a flat backdrop in a key colour, as game sprites often use for their
// transparent parts, and crisp edges so that no blended pixel lies between a figure and
// that exact colour.
constexpr Rgba kBackdrop{255, 0, 255};

Canvas SpriteCanvas(int size) { return Canvas(size, size, kBackdrop, Edges::kCrisp); }

// A sprite's frames: one per pose, each drawn by `draw` on a fresh canvas `size` pixels a
// side.
template <typename Poses, typename Draw>
std::vector<Canvas> Frames(int size, const Poses& poses, Draw draw) {
  std::vector<Canvas> frames;
  for (const auto& pose : poses) {
    Canvas canvas = SpriteCanvas(size);
    draw(canvas, pose);
    frames.push_back(std::move(canvas));
  }
  return frames;
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The point `length` away from `from` at `degrees` from straight down, forward (right) positive.
Point Limb(Point from, double degrees, double length) {
  return {from.x + length * std::sin(Radians(degrees)), from.y + length * std::cos(Radians(degrees))};
}

struct LegPose {
  double thigh;  // degrees from straight down
  double shin;
};

void DrawLeg(Canvas& canvas, Point hip, LegPose pose, Rgba color) {
  const Point knee = Limb(hip, pose.thigh, 8);
  const Point foot = Limb(knee, pose.shin, 8);
  canvas.DrawPolyline({hip, knee, foot}, 3.5, color, false);
  canvas.DrawLine(foot, {foot.x + 3, foot.y}, 3, {50, 40, 40});  // shoe
}

void DrawArm(Canvas& canvas, Point shoulder, double swing, Rgba sleeve, Rgba skin) {
  const Point elbow = Limb(shoulder, swing, 6);
  const Point hand = Limb(elbow, swing + 30, 6);
  canvas.DrawPolyline({shoulder, elbow, hand}, 3, sleeve, false);
  canvas.FillCircle(hand, 1.8, skin);
}

}  // namespace

std::vector<Canvas> WalkingFigureFrames() {
  struct Pose {
    LegPose front_leg;
    LegPose back_leg;
    double bob;  // the body rises while one leg passes the other
  };
  // Frames 2 and 3 are frames 0 and 1 with the legs swapped, which closes the cycle.
  constexpr Pose kPoses[] = {
      {{28, 12}, {-24, -40}, 0},
      {{4, 4}, {12, -45}, -1},
      {{-24, -40}, {28, 12}, 0},
      {{12, -45}, {4, 4}, -1},
  };
  constexpr Rgba kSkin{250, 205, 160};
  constexpr Rgba kOutline{40, 30, 30};
  constexpr Rgba kCap{200, 40, 40};
  constexpr Rgba kShirt{40, 110, 210};
  constexpr Rgba kShirtShade{25, 75, 150};
  constexpr Rgba kSleeve{90, 160, 240};  // lighter than the shirt, so the near arm shows on it
  constexpr Rgba kTrousers{70, 70, 90};
  constexpr Rgba kTrousersShade{45, 45, 60};

  return Frames(48, kPoses, [&](Canvas& canvas, const Pose& pose) {
    const Point hip{24, 29 + pose.bob};
    const Point shoulder{24, 17 + pose.bob};
    const double arm_swing = pose.front_leg.thigh;  // each arm swings with the opposite leg

    // Far side first, so the near arm and leg cover it.
    DrawLeg(canvas, hip, pose.back_leg, kTrousersShade);
    DrawArm(canvas, shoulder, arm_swing, kShirtShade, kSkin);
    canvas.DrawLine(shoulder, hip, 6, kShirt);
    DrawLeg(canvas, hip, pose.front_leg, kTrousers);
    DrawArm(canvas, shoulder, -arm_swing, kSleeve, kSkin);

    const Point head{25, 10 + pose.bob};
    canvas.FillCircle(head, 6.5, kOutline);
    canvas.FillCircle(head, 5.5, kSkin);
    canvas.FillEllipse({head.x, head.y - 4}, 6.5, 3, kCap);
    canvas.FillRect(static_cast<int>(head.x) + 2, static_cast<int>(head.y) - 5, 7, 2, kCap);  // peak
    canvas.FillRect(static_cast<int>(head.x) + 2, static_cast<int>(head.y) - 1, 2, 2, kOutline);  // eye
  });
}

std::vector<Canvas> BouncingBallFrames() {
  struct Pose {
    double centre_y;
    double radius_x;
    double radius_y;
    double turn;  // degrees the ball has rolled
  };
  constexpr Pose kPoses[] = {
      {9, 8, 8, 0},
      {17, 7, 9, 30},
      {24, 10, 6, 60},
      {17, 7, 9, 90},
  };
  constexpr Rgba kPanels[] = {{230, 40, 40}, {250, 250, 250}, {40, 90, 230}};
  constexpr double kGround = 30;

  return Frames(32, kPoses, [&](Canvas& canvas, const Pose& pose) {
    // The shadow shrinks as the ball rises.
    const double height = kGround - (pose.centre_y + pose.radius_y);
    canvas.FillEllipse({16, kGround}, 9 - height / 3, 1.8, {90, 90, 100});

    const Point centre{16, pose.centre_y};
    canvas.FillEllipse(centre, pose.radius_x + 1, pose.radius_y + 1, {30, 30, 40});
    for (int panel = 0; panel < 6; ++panel) {
      const double from = Radians(pose.turn + panel * 60);
      canvas.FillPolygon(EllipseWedge(centre, pose.radius_x, pose.radius_y, from, from + Radians(60)),
                         kPanels[panel % 3]);
    }
    canvas.FillEllipse({centre.x - pose.radius_x * 0.35, centre.y - pose.radius_y * 0.4},
                       pose.radius_x * 0.25, pose.radius_y * 0.2, {255, 255, 255});
  });
}

std::vector<Canvas> SpinningStarFrames() {
  // A five-tipped star looks the same every 72 degrees, so four steps of 18 loop smoothly.
  constexpr double kTurns[] = {0, 18, 36, 54};
  return Frames(32, kTurns, [](Canvas& canvas, double degrees) {
    const double turn = Radians(degrees);
    const Point centre{16, 16.5};
    canvas.FillPolygon(StarCorners(centre, 15, 6.5, 5, turn), {200, 110, 10});
    canvas.FillPolygon(StarCorners(centre, 12, 5, 5, turn), {255, 215, 40});
    canvas.FillPolygon(StarCorners(centre, 5, 2.5, 5, turn), {255, 250, 180});
  });
}

std::vector<Canvas> SpinningCoinFrames() {
  // The coin's visible width follows the cosine of its turn; the last frame shows its back.
  constexpr double kTurns[] = {0, 55, 82, 125};
  return Frames(32, kTurns, [](Canvas& canvas, double turn) {
    const double width = std::max(1.5, 12 * std::abs(std::cos(Radians(turn))));
    const Point centre{16, 16};
    canvas.FillEllipse(centre, width + 1, 13, {120, 80, 0});
    canvas.FillEllipse(centre, width, 12, {230, 170, 20});
    if (width > 4) {
      canvas.FillEllipse(centre, width * 0.7, 8.5, {255, 215, 60});
      canvas.DrawLine({centre.x, 10}, {centre.x, 22}, std::max(1.0, width / 5), {190, 130, 10});
      canvas.FillEllipse({centre.x - width * 0.35, 10}, width * 0.15, 2, {255, 250, 210});
    }
  });
}

std::vector<Canvas> SlimeFrames() {
  struct Pose {
    double half_width;
    double height;
  };
  constexpr Pose kPoses[] = {{11, 16}, {15, 10}};
  constexpr double kFloor = 28;
  return Frames(32, kPoses, [&](Canvas& canvas, const Pose& pose) {
    // A dome: the upper half of an ellipse standing on the floor.
    const Point base{16, kFloor};
    canvas.FillPolygon(EllipseWedge(base, pose.half_width + 1, pose.height + 1, std::numbers::pi,
                                    2 * std::numbers::pi, 24),
                       {20, 80, 30});
    canvas.FillPolygon(EllipseWedge(base, pose.half_width, pose.height, std::numbers::pi,
                                    2 * std::numbers::pi, 24),
                       {70, 190, 70});
    canvas.FillEllipse({16 - pose.half_width * 0.6, kFloor - pose.height * 0.8}, 2, 1.5,
                       {200, 250, 200});  // shine, kept clear of the eyes
    const double eyes_y = kFloor - pose.height * 0.45;
    for (const double side : {-1.0, 1.0}) {
      canvas.FillEllipse({16 + side * 4, eyes_y}, 2.5, 3, {255, 255, 255});
      canvas.FillCircle({16 + side * 4 + 1, eyes_y + 0.5}, 1.3, {20, 20, 20});
    }
    canvas.FillRect(2, static_cast<int>(kFloor), 28, 1, {20, 80, 30});
  });
}

}  // namespace korvane::samples
