#pragma once

// The painter of a room's picture (RoomPicture): the picture's rows drawn a band at a time
// as the PNG encoder asks for them, from the images kept in KeptImages. Apart from
// RoomPicture so that its benchmark (bench/room_painter.cpp) times the drawing alone.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "everything/kept_images.h"
#include "everything/room_picture.h"
#include "images/png_writer.h"

namespace korvane {
namespace painting {

inline std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t m = a % b;
  return m < 0 ? m + b : m;
}

// `src` (B, G, R, A) drawn over `dst` (R, G, B, A), straight alpha.
inline void Over(std::uint8_t* dst, const std::uint8_t* src) {
  const unsigned a = src[3];
  if (a == 0) return;
  if (a == 255) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = 255;
    return;
  }
  const unsigned da = dst[3] * (255 - a);  // the share of what is under, times 255
  const unsigned oa = a * 255 + da;        // the result's alpha, times 255
  for (int c = 0; c < 3; ++c) {
    const unsigned s = src[2 - c];
    dst[c] = static_cast<std::uint8_t>((s * a * 255 + dst[c] * da + oa / 2) / oa);
  }
  dst[3] = static_cast<std::uint8_t>((oa + 127) / 255);
}

}  // namespace painting

// The picture's rows, drawn a band at a time as the encoder asks for them. Pixel (X, Y) of
// the picture shows the room's pixel (xs_[X], ys_[Y]) (RoomPicture::SizeFor); at scale 1
// that is (X, Y).
class RoomPainter final : public PngRows {
 public:
  RoomPainter(const KeptImages& kept, const RoomPicture::Size& size, std::int32_t room_width,
          std::int32_t room_height, bool draw_colour, std::int32_t colour,
          const std::vector<RoomPicture::Layer>& layers,
          const std::vector<RoomPicture::Drawn>& drawn)
      : kept_(kept), width_(size.width), height_(size.height), room_width_(room_width),
        room_height_(room_height), opaque_(draw_colour), layers_(layers), drawn_(drawn) {
    const auto sampled = [&](std::int32_t count, std::int32_t room) {
      std::vector<std::int32_t> at(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) {
        at[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::min<std::int64_t>(
            std::int64_t{i} * size.scale + size.scale / 2, std::int64_t{room} - 1));
      }
      return at;
    };
    xs_ = sampled(width_, room_width);
    ys_ = sampled(height_, room_height);
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    band_rows_ = static_cast<std::int32_t>(
        std::clamp<std::size_t>(RoomPicture::kBandBytes / row, 1, static_cast<std::size_t>(height_)));
    // Neighbouring columns of the picture stand `scale` columns of the room apart: a run
    // read for them may be twice as sparse and a little more.
    dense_ = 2 * std::int64_t{size.scale} + 2;
    if (draw_colour) {
      fill_[0] = static_cast<std::uint8_t>(colour & 0xFF);
      fill_[1] = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
      fill_[2] = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
      fill_[3] = 255;
    }
  }

  void Row(std::uint32_t y, std::uint8_t* row) override {
    const auto yy = static_cast<std::int32_t>(y);
    if (yy < top_ || yy >= top_ + band_rows_ || !drawn_once_) Paint(yy);
    const std::uint8_t* in = &band_[static_cast<std::size_t>(yy - top_) * width_ * 4];
    if (!opaque_) {
      std::copy(in, in + static_cast<std::size_t>(width_) * 4, row);
      return;
    }
    for (std::int32_t x = 0; x < width_; ++x, in += 4, row += 3) {
      row[0] = in[0];
      row[1] = in[1];
      row[2] = in[2];
    }
  }

 private:
  std::uint8_t* At(std::int32_t x, std::int32_t y) {
    return &band_[(static_cast<std::size_t>(y - top_) * width_ + static_cast<std::size_t>(x)) * 4];
  }

  void Paint(std::int32_t top) {
    // Made at the first row asked for: a picture refused by its cost obtains no band.
    if (!drawn_once_) band_.resize(static_cast<std::size_t>(width_) * 4 * band_rows_);
    drawn_once_ = true;
    top_ = top;
    bottom_ = std::min(height_, top + band_rows_);
    for (std::size_t i = 0; i < band_.size(); i += 4) std::copy(fill_, fill_ + 4, &band_[i]);
    for (const auto& layer : layers_) {
      if (!layer.foreground) PaintLayer(layer);
    }
    for (const auto& d : drawn_) PaintDrawn(d);
    for (const auto& layer : layers_) {
      if (layer.foreground) PaintLayer(layer);
    }
  }

  // The picture's columns [first, second) (or rows) whose room column (row) lies in
  // [from, from + length) of the room, or all of them when the image repeats.
  static std::pair<std::int32_t, std::int32_t> Covered(const std::vector<std::int32_t>& at,
                                                       std::int64_t from, std::int64_t length,
                                                       bool repeated) {
    if (repeated) return {0, static_cast<std::int32_t>(at.size())};
    return {FirstAt(at, from), FirstAt(at, from + length)};
  }

  // A layer's image size in the room: its own, or the room's when stretched.
  std::int64_t LayerWidth(const RoomPicture::Layer& l) const {
    return l.stretch ? room_width_ : l.image.width;
  }
  std::int64_t LayerHeight(const RoomPicture::Layer& l) const {
    return l.stretch ? room_height_ : l.image.height;
  }
  static bool Empty(const RoomPicture::Layer& l, std::int64_t tw, std::int64_t th) {
    return l.image.width <= 0 || l.image.height <= 0 || tw <= 0 || th <= 0;
  }

  // The image's column that picture column `x` shows of layer `l` (`tw` its width in the
  // room), which covers it.
  std::int64_t LayerColumn(const RoomPicture::Layer& l, std::int64_t tw, std::int32_t x) const {
    std::int64_t rx = std::int64_t{xs_[static_cast<std::size_t>(x)]} - l.x;
    if (l.tile_h) rx = painting::FloorMod(rx, tw);
    return l.stretch ? rx * l.image.width / tw : rx;
  }

  void PaintLayer(const RoomPicture::Layer& l) {
    const std::int64_t w = l.image.width;
    const std::int64_t tw = LayerWidth(l), th = LayerHeight(l);
    if (Empty(l, tw, th)) return;
    const auto [x0, x1] = Covered(xs_, l.x, tw, l.tile_h);
    if (x0 >= x1) return;
    const auto column = [&](std::int32_t x) { return LayerColumn(l, tw, x); };
    // An image no wider than the picture and a little more is read a whole row at a time;
    // a wider one only where the picture shows it (PaintRow).
    const bool whole_rows = w <= std::int64_t{width_} + kReadSlack;
    for (std::int32_t y = top_; y < bottom_; ++y) {
      std::int64_t ry = std::int64_t{ys_[static_cast<std::size_t>(y)]} - l.y;
      if (l.tile_v) {
        ry = painting::FloorMod(ry, th);
      } else if (ry < 0 || ry >= th) {
        continue;
      }
      const auto sy = static_cast<std::int32_t>(l.stretch ? ry * l.image.height / th : ry);
      if (!whole_rows) {
        PaintRow(l.image, sy, y, x0, x1, column);
        continue;
      }
      if (!kept_.ReadPixels(l.image, 0, sy, l.image.width, Source(static_cast<std::size_t>(w)))) {
        continue;
      }
      for (std::int32_t x = x0; x < x1; ++x) {
        painting::Over(At(x, y), &source_[static_cast<std::size_t>(column(x)) * 4]);
      }
    }
  }

  // The first of `at` (ascending) at or after `room`.
  static std::int32_t FirstAt(const std::vector<std::int32_t>& at, std::int64_t room) {
    return static_cast<std::int32_t>(
        std::lower_bound(at.begin(), at.end(), room,
                         [](std::int32_t a, std::int64_t r) { return a < r; }) -
        at.begin());
  }

  // The picture's columns [x0, x1) and rows [y0, y1) whose room pixel a tile or instance
  // covers, the rows those of the whole picture.
  struct Box {
    std::int32_t x0, x1, y0, y1;
  };
  Box Cover(const RoomPicture::Drawn& d) const {
    return {FirstAt(xs_, d.x), FirstAt(xs_, std::int64_t{d.x} + d.w), FirstAt(ys_, d.y),
            FirstAt(ys_, std::int64_t{d.y} + d.h)};
  }

  void PaintDrawn(const RoomPicture::Drawn& d) {
    const Box box = Cover(d);
    const std::int32_t y0 = std::max(top_, box.y0);
    const std::int32_t y1 = std::min(bottom_, box.y1);
    if (box.x0 >= box.x1 || y0 >= y1) return;
    const auto column = [&](std::int32_t x) {
      return std::int64_t{d.sx} + (std::int64_t{xs_[static_cast<std::size_t>(x)]} - d.x);
    };
    for (std::int32_t y = y0; y < y1; ++y) {
      const auto sy =
          static_cast<std::int32_t>(d.sy + (std::int64_t{ys_[static_cast<std::size_t>(y)]} - d.y));
      PaintRow(d.image, sy, y, box.x0, box.x1, column);
    }
  }

  // Draws columns [x0, x1) of band row `y` from row `sy` of `image`, column x showing the
  // image's column `column(x)`. The image is read in runs of columns whose image columns
  // ascend and lie close together (at most dense_ apart on average, kReadSlack more, and
  // kLongestRead in all), so that what is read follows what is drawn: a row of an image
  // millions of pixels wide costs the columns the picture shows of it, not its width.
  template <typename Column>
  void PaintRow(const KeptImage& image, std::int32_t sy, std::int32_t y, std::int32_t x0,
                std::int32_t x1, const Column& column) {
    for (std::int32_t x = x0; x < x1;) {
      const std::int64_t first = column(x);
      std::int64_t last = first;
      std::int32_t end = x + 1;
      for (; end < x1; ++end) {
        const std::int64_t next = column(end);
        if (next <= last || next - first >= kLongestRead ||
            next - first >= dense_ * (std::int64_t{end} - x + 1) + kReadSlack) {
          break;
        }
        last = next;
      }
      const auto count = static_cast<std::size_t>(last - first + 1);
      if (kept_.ReadPixels(image, static_cast<std::int32_t>(first), sy,
                           static_cast<std::int32_t>(count), Source(count))) {
        for (std::int32_t c = x; c < end; ++c) {
          painting::Over(At(c, y), &source_[static_cast<std::size_t>(column(c) - first) * 4]);
        }
      }
      x = end;
    }
  }

  // A source row of room for `pixels` pixels.
  std::uint8_t* Source(std::size_t pixels) {
    if (source_.size() < pixels * 4) source_.resize(pixels * 4);
    return source_.data();
  }

 public:
  // What the picture costs in pixels drawn: every pixel of it once (its colour or nothing),
  // and again for every layer, tile and instance that covers it, so that a room of a few
  // pixels drawn over ten thousand times costs what it draws, not its area.
  std::uint64_t Cost() const {
    std::uint64_t cost = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    for (const auto& l : layers_) {
      const std::int64_t tw = LayerWidth(l), th = LayerHeight(l);
      if (Empty(l, tw, th)) continue;
      const auto [x0, x1] = Covered(xs_, l.x, tw, l.tile_h);
      const auto [y0, y1] = Covered(ys_, l.y, th, l.tile_v);
      if (x0 < x1 && y0 < y1) cost += static_cast<std::uint64_t>(x1 - x0) * (y1 - y0);
    }
    for (const auto& d : drawn_) {
      const Box box = Cover(d);
      if (box.x0 < box.x1 && box.y0 < box.y1) {
        cost += static_cast<std::uint64_t>(box.x1 - box.x0) * (box.y1 - box.y0);
      }
    }
    return cost;
  }

 private:
  // A source row read for a run of columns: at most this many pixels past its first (4 MiB).
  static constexpr std::int64_t kLongestRead = std::int64_t{1} << 20;
  // Columns read beyond what a run draws, at most, besides its spacing.
  static constexpr std::int64_t kReadSlack = 4096;

  const KeptImages& kept_;
  std::int32_t width_, height_;            // the picture's
  std::int32_t room_width_, room_height_;  // the room's
  bool opaque_;
  const std::vector<RoomPicture::Layer>& layers_;
  const std::vector<RoomPicture::Drawn>& drawn_;
  std::vector<std::int32_t> xs_, ys_;  // the room's column and row of each of the picture's
  std::int32_t band_rows_ = 1;
  std::int32_t top_ = 0, bottom_ = 0;
  bool drawn_once_ = false;
  std::vector<std::uint8_t> band_;    // R, G, B, A
  std::vector<std::uint8_t> source_;  // a source row, B, G, R, A
  std::int64_t dense_ = 4;
  std::uint8_t fill_[4] = {0, 0, 0, 0};
};

}  // namespace korvane
