/*
 * Paints two bar images of equal size and a sunset scene with centred text. Each function starts
 * from an opaque canvas and adds layers from back to front, so moving a call changes what covers
 * what. The bars draw their frame last, over the gradient and highlights.
 */
#include "demo_loading.h"

#include "pixel_font.h"

namespace korvane::samples {

namespace {

constexpr int kBarWidth = 200;
constexpr int kBarHeight = 20;

// A one-pixel frame around the whole canvas.
void DrawFrame(Canvas& canvas, Rgba color) {
  // The corner pixels are painted by both a row and a column, so a translucent colour would come
  // out stronger there; both bars pass opaque ones.
  canvas.FillRect(0, 0, canvas.width(), 1, color);
  canvas.FillRect(0, canvas.height() - 1, canvas.width(), 1, color);
  canvas.FillRect(0, 0, 1, canvas.height(), color);
  canvas.FillRect(canvas.width() - 1, 0, 1, canvas.height(), color);
}

// Text with a drop shadow one scaled pixel down and to the right.
void DrawShadowedText(Canvas& canvas, int y, std::string_view text, int scale, Rgba color) {
  // Centres the text itself; the shadow is not counted in the width. It is drawn first so that the
  // letters cover it.
  const int x = (canvas.width() - TextWidth(text, scale)) / 2;
  DrawText(canvas, x + scale, y + scale, text, scale, {30, 15, 40, 160});
  DrawText(canvas, x, y, text, scale, color);
}

}  // namespace

Canvas LoadingBarBack() {
  Canvas canvas(kBarWidth, kBarHeight, {0, 0, 0});
  canvas.VerticalGradient(0, 0, kBarWidth, kBarHeight, {25, 25, 32}, {70, 70, 82});
  canvas.FillRect(1, 1, kBarWidth - 2, 2, {10, 10, 14, 120});  // inner shadow under the lip
  DrawFrame(canvas, {150, 150, 165});
  return canvas;
}

Canvas LoadingBarFront() {
  Canvas canvas(kBarWidth, kBarHeight, {0, 0, 0});
  canvas.VerticalGradient(0, 0, kBarWidth, kBarHeight, {140, 235, 100}, {30, 130, 40});
  // Diagonal stripes, leaning right, every 16 pixels.
  for (int x = -kBarHeight; x < kBarWidth; x += 16) {
    canvas.FillPolygon({{x + 0.0, kBarHeight + 0.0}, {x + 8.0, kBarHeight + 0.0},
                        {x + 8.0 + kBarHeight, 0}, {x + 0.0 + kBarHeight, 0}},
                       {255, 255, 255, 45});
  }
  canvas.FillRect(1, 2, kBarWidth - 2, 3, {255, 255, 255, 70});  // gloss
  DrawFrame(canvas, {20, 80, 25});
  return canvas;
}

Canvas LoadingImage() {
  Canvas canvas(240, 120, {0, 0, 0});
  // Stops at row 94; the black rows below are hidden by the back ridge, whose outline dips no
  // lower than y = 82.
  canvas.VerticalGradient(0, 0, 240, 95, {35, 30, 90}, {250, 150, 90});
  canvas.FillCircle({186, 74}, 24, {255, 200, 120, 70});  // the setting sun and its glow
  canvas.FillCircle({186, 74}, 16, {255, 225, 140});

  // Drawn after the sun to hide its lower part. The corners at y = 120 close the shape along the
  // canvas bottom.
  canvas.FillPolygon({{0, 120}, {0, 78}, {30, 58}, {55, 74}, {90, 46}, {125, 76}, {150, 64},
                      {185, 82}, {215, 60}, {240, 74}, {240, 120}},
                     {95, 60, 110});
  canvas.FillPolygon({{90, 46}, {80, 54}, {86, 53}, {90, 57}, {95, 52}, {101, 54}},
                     {235, 225, 240});  // snow on the highest peak
  canvas.FillPolygon({{0, 120}, {0, 96}, {40, 84}, {80, 98}, {120, 88}, {170, 100}, {205, 90},
                      {240, 98}, {240, 120}},
                     {50, 30, 65});

  DrawShadowedText(canvas, 12, "KORVANE", 4, {255, 240, 200});
  DrawShadowedText(canvas, 50, "DEMO", 2, {255, 215, 150});
  // Starts below the front ridge's lowest dip, y = 100, so the pale letters lie on its dark fill.
  DrawShadowedText(canvas, 106, "LOADING...", 1, {230, 220, 240});
  return canvas;
}

}  // namespace korvane::samples
