#include "everything/room_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace korvane {
namespace {

std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t m = a % b;
  return m < 0 ? m + b : m;
}

const painting::Reciprocals& TheReciprocals() {
  using painting::Reciprocals;
  static const Reciprocals reciprocals;
  return reciprocals;
}

// `a` over `dst` (both R, G, B, A, straight alpha), for a source alpha neither 0 nor 255:
// the result's alpha oa / 255 and each colour (s a 255 + d da + oa / 2) / oa, below 2^25.
inline void Blend(std::uint8_t* dst, const std::uint8_t* src, unsigned a) {
  const unsigned da = dst[3] * (255 - a);  // the share of what is under, times 255
  const unsigned oa = a * 255 + da;        // the result's alpha, times 255, at least 255
  const painting::Reciprocals& r = TheReciprocals();
  for (int c = 0; c < 3; ++c) {
    dst[c] = static_cast<std::uint8_t>(r.Divide(src[c] * a * 255 + dst[c] * da + oa / 2, oa));
  }
  dst[3] = static_cast<std::uint8_t>((oa + 127) / 255);
}

// `src` (R, G, B, A) drawn over `dst` (R, G, B, A), straight alpha.
inline void Over(std::uint8_t* dst, const std::uint8_t* src) {
  const unsigned a = src[3];
  if (a == 0) return;
  if (a == 255) {
    std::memcpy(dst, src, 4);
    return;
  }
  Blend(dst, src, a);
}

// `src` (B, G, R, A, as kept) drawn over `dst` (R, G, B, A).
inline void OverKept(std::uint8_t* dst, const std::uint8_t* src) {
  const std::uint8_t rgba[4] = {src[2], src[1], src[0], src[3]};
  Over(dst, rgba);
}

// `count` pixels of `src` drawn over as many of `dst`, or copied when the row is opaque.
inline void OverSpan(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, bool opaque) {
  if (opaque) {
    std::memcpy(dst, src, count * 4);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) Over(dst + i * 4, src + i * 4);
}

}  // namespace

RoomPainter::RoomPainter(const KeptImages& kept, const RoomPicture::Size& size,
                         std::int32_t room_width, std::int32_t room_height, bool draw_colour,
                         std::int32_t colour, const std::vector<RoomPicture::Layer>& layers,
                         const std::vector<RoomPicture::Drawn>& drawn)
    : kept_(kept), width_(size.width), height_(size.height), room_width_(room_width),
      room_height_(room_height), scale_(size.scale), opaque_(draw_colour), layers_(layers),
      drawn_(drawn) {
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

void RoomPainter::Row(std::uint32_t y, std::uint8_t* row) {
  const auto yy = static_cast<std::int32_t>(y);
  if (yy < top_ || yy >= top_ + band_rows_ || !drawn_once_) Paint(yy);
  const std::uint8_t* in = &band_[static_cast<std::size_t>(yy - top_) * width_ * 4];
  if (!opaque_) {
    std::memcpy(row, in, static_cast<std::size_t>(width_) * 4);
    return;
  }
  std::int32_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time: R, G, B, A x 4 read as two words, R, G, B x 4 written as 12
    // bytes.
    for (; x + 4 <= width_; x += 4, in += 16, row += 12) {
      std::uint64_t a, b;
      std::memcpy(&a, in, 8);
      std::memcpy(&b, in + 8, 8);
      const std::uint64_t low = (a & 0xFFFFFF) | ((a >> 8) & 0xFFFFFF000000) | (b << 48);
      const auto high = static_cast<std::uint32_t>(((b >> 16) & 0xFF) | ((b >> 24) & 0xFFFFFF00));
      std::memcpy(row, &low, 8);
      std::memcpy(row + 8, &high, 4);
    }
  }
  for (; x < width_; ++x, in += 4, row += 3) std::memcpy(row, in, 3);
}

std::int32_t RoomPainter::Hold(const KeptImage& image, std::uint64_t drawn) {
  const auto found = held_at_.find(image.offset);
  if (found != held_at_.end()) return found->second;
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
  if (image.width <= 0 || image.height <= 0 || pixels > kMostHeldPixels || pixels > drawn ||
      held_bytes_ + pixels * 4 > kMostHeldBytes) {
    return -1;
  }
  Held held;
  try {
    held.rgba.resize(pixels * 4);
    held.rows.resize(static_cast<std::size_t>(image.height));
  } catch (const std::bad_alloc&) {
    return -1;  // drawn a row at a time instead
  }
  if (!kept_.ReadPixels(image, 0, 0, static_cast<std::int32_t>(pixels), held.rgba.data())) {
    return -1;  // the same, which leaves out what cannot be read
  }
  const auto w = static_cast<std::size_t>(image.width);
  for (std::size_t y = 0; y < held.rows.size(); ++y) {
    std::uint8_t* p = &held.rgba[y * w * 4];
    bool all_opaque = true, all_clear = true;
    for (std::size_t x = 0; x < w; ++x, p += 4) {
      std::swap(p[0], p[2]);
      all_opaque &= p[3] == 255;
      all_clear &= p[3] == 0;
    }
    held.rows[y] = all_clear ? RowKind::Clear : all_opaque ? RowKind::Opaque : RowKind::Mixed;
  }
  held_bytes_ += pixels * 4;
  held_.push_back(std::move(held));
  const auto index = static_cast<std::int32_t>(held_.size() - 1);
  held_at_.emplace(image.offset, index);
  return index;
}

void RoomPainter::Prepare() {
  // The pixels drawn from each image, as Cost counts them.
  std::unordered_map<std::uint64_t, std::uint64_t> drawn_from;
  std::vector<std::pair<std::int32_t, std::int32_t>> layer_cover(layers_.size(), {0, 0});
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const RoomPicture::Layer& l = layers_[i];
    const std::int64_t tw = LayerWidth(l), th = LayerHeight(l);
    if (Empty(l, tw, th)) continue;
    const auto [x0, x1] = Covered(xs_, l.x, tw, l.tile_h);
    const auto [y0, y1] = Covered(ys_, l.y, th, l.tile_v);
    if (x0 >= x1 || y0 >= y1) continue;
    layer_cover[i] = {x0, x1};
    drawn_from[l.image.offset] += static_cast<std::uint64_t>(x1 - x0) * (y1 - y0);
  }
  boxes_.resize(drawn_.size());
  for (std::size_t i = 0; i < drawn_.size(); ++i) {
    const Box box = boxes_[i] = Cover(drawn_[i]);
    if (box.x0 < box.x1 && box.y0 < box.y1) {
      drawn_from[drawn_[i].image.offset] +=
          static_cast<std::uint64_t>(box.x1 - box.x0) * (box.y1 - box.y0);
    }
  }
  const auto drawn_of = [&](const KeptImage& image) {
    const auto at = drawn_from.find(image.offset);
    return at == drawn_from.end() ? std::uint64_t{0} : at->second;
  };
  // Held in the order they are drawn, the backgrounds first.
  layer_columns_.resize(layers_.size());
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const RoomPicture::Layer& l = layers_[i];
    const auto [x0, x1] = layer_cover[i];
    if (x0 >= x1) continue;
    LayerColumns& c = layer_columns_[i];
    c.held = Hold(l.image, drawn_of(l.image));
    if (c.held < 0) continue;
    const std::int64_t tw = LayerWidth(l);
    c.columns.resize(static_cast<std::size_t>(x1 - x0));
    for (std::int32_t x = x0; x < x1; ++x) {
      c.columns[static_cast<std::size_t>(x - x0)] = static_cast<std::int32_t>(LayerColumn(l, tw, x));
    }
    for (std::size_t k = 0; k < c.columns.size();) {
      std::size_t end = k + 1;
      while (end < c.columns.size() && c.columns[end] == c.columns[end - 1] + 1) ++end;
      c.runs.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(end - k),
                        c.columns[k]});
      k = end;
    }
    // Runs of a few columns cost more than the columns one by one.
    if (c.runs.size() * 4 > c.columns.size()) c.runs.clear();
  }
  drawn_held_.resize(drawn_.size(), -1);
  for (std::size_t i = 0; i < drawn_.size(); ++i) {
    const Box& box = boxes_[i];
    if (box.x0 < box.x1 && box.y0 < box.y1) drawn_held_[i] = Hold(drawn_[i].image, drawn_of(drawn_[i].image));
  }
}

void RoomPainter::Paint(std::int32_t top) {
  // Made at the first row asked for: a picture refused by its cost obtains no band.
  if (!drawn_once_) {
    band_.resize(static_cast<std::size_t>(width_) * 4 * band_rows_);
    Prepare();
  }
  drawn_once_ = true;
  top_ = top;
  bottom_ = std::min(height_, top + band_rows_);
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  for (std::size_t i = 0; i < row; i += 4) std::memcpy(&band_[i], fill_, 4);
  for (std::size_t at = row; at < band_.size(); at += row) {
    std::memcpy(&band_[at], band_.data(), row);
  }
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (!layers_[i].foreground) PaintLayer(i);
  }
  for (std::size_t i = 0; i < drawn_.size(); ++i) PaintDrawn(i);
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].foreground) PaintLayer(i);
  }
}

// The picture's columns [first, second) (or rows) whose room column (row) lies in
// [from, from + length) of the room, or all of them when the image repeats.
std::pair<std::int32_t, std::int32_t> RoomPainter::Covered(const std::vector<std::int32_t>& at,
                                                           std::int64_t from, std::int64_t length,
                                                           bool repeated) {
  if (repeated) return {0, static_cast<std::int32_t>(at.size())};
  return {FirstAt(at, from), FirstAt(at, from + length)};
}

// A layer's image size in the room: its own, or the room's when stretched.
std::int64_t RoomPainter::LayerWidth(const RoomPicture::Layer& l) const {
  return l.stretch ? room_width_ : l.image.width;
}
std::int64_t RoomPainter::LayerHeight(const RoomPicture::Layer& l) const {
  return l.stretch ? room_height_ : l.image.height;
}
bool RoomPainter::Empty(const RoomPicture::Layer& l, std::int64_t tw, std::int64_t th) {
  return l.image.width <= 0 || l.image.height <= 0 || tw <= 0 || th <= 0;
}

// The image's column that picture column `x` shows of layer `l` (`tw` its width in the
// room), which covers it.
std::int64_t RoomPainter::LayerColumn(const RoomPicture::Layer& l, std::int64_t tw,
                                      std::int32_t x) const {
  std::int64_t rx = std::int64_t{xs_[static_cast<std::size_t>(x)]} - l.x;
  if (l.tile_h) rx = FloorMod(rx, tw);
  return l.stretch ? rx * l.image.width / tw : rx;
}

std::int32_t RoomPainter::LayerRow(const RoomPicture::Layer& l, std::int64_t th,
                                   std::int32_t y) const {
  std::int64_t ry = std::int64_t{ys_[static_cast<std::size_t>(y)]} - l.y;
  if (l.tile_v) {
    ry = FloorMod(ry, th);
  } else if (ry < 0 || ry >= th) {
    return -1;
  }
  return static_cast<std::int32_t>(l.stretch ? ry * l.image.height / th : ry);
}

void RoomPainter::PaintHeldLayer(const RoomPicture::Layer& l, const LayerColumns& c,
                                 std::int32_t x0) {
  const Held& held = held_[static_cast<std::size_t>(c.held)];
  const std::int64_t th = LayerHeight(l);
  const auto w = static_cast<std::size_t>(l.image.width);
  for (std::int32_t y = top_; y < bottom_; ++y) {
    const std::int32_t sy = LayerRow(l, th, y);
    if (sy < 0) continue;
    const RowKind kind = held.rows[static_cast<std::size_t>(sy)];
    if (kind == RowKind::Clear) continue;
    const std::uint8_t* src = &held.rgba[static_cast<std::size_t>(sy) * w * 4];
    std::uint8_t* dst = At(x0, y);
    if (!c.runs.empty()) {
      for (const Run& r : c.runs) {
        OverSpan(dst + static_cast<std::size_t>(r.at) * 4,
                 src + static_cast<std::size_t>(r.column) * 4, static_cast<std::size_t>(r.count),
                 kind == RowKind::Opaque);
      }
      continue;
    }
    const std::size_t count = c.columns.size();
    if (kind == RowKind::Opaque) {
      for (std::size_t k = 0; k < count; ++k) {
        std::memcpy(dst + k * 4, src + static_cast<std::size_t>(c.columns[k]) * 4, 4);
      }
    } else {
      for (std::size_t k = 0; k < count; ++k) {
        Over(dst + k * 4, src + static_cast<std::size_t>(c.columns[k]) * 4);
      }
    }
  }
}

void RoomPainter::PaintLayer(std::size_t index) {
  const RoomPicture::Layer& l = layers_[index];
  const std::int64_t w = l.image.width;
  const std::int64_t tw = LayerWidth(l), th = LayerHeight(l);
  if (Empty(l, tw, th)) return;
  const auto [x0, x1] = Covered(xs_, l.x, tw, l.tile_h);
  if (x0 >= x1) return;
  if (layer_columns_[index].held >= 0) return PaintHeldLayer(l, layer_columns_[index], x0);
  const auto column = [&](std::int32_t x) { return LayerColumn(l, tw, x); };
  // An image no wider than the picture and a little more is read a whole row at a time;
  // a wider one only where the picture shows it (PaintRow).
  const bool whole_rows = w <= std::int64_t{width_} + kReadSlack;
  for (std::int32_t y = top_; y < bottom_; ++y) {
    const std::int32_t sy = LayerRow(l, th, y);
    if (sy < 0) continue;
    if (!whole_rows) {
      PaintRow(l.image, sy, y, x0, x1, column);
      continue;
    }
    if (!kept_.ReadPixels(l.image, 0, sy, l.image.width, Source(static_cast<std::size_t>(w)))) {
      continue;
    }
    for (std::int32_t x = x0; x < x1; ++x) {
      OverKept(At(x, y), &source_[static_cast<std::size_t>(column(x)) * 4]);
    }
  }
}

// The first of `at` (ascending) at or after `room`.
std::int32_t RoomPainter::FirstAt(const std::vector<std::int32_t>& at, std::int64_t room) {
  return static_cast<std::int32_t>(
      std::lower_bound(at.begin(), at.end(), room,
                       [](std::int32_t a, std::int64_t r) { return a < r; }) -
      at.begin());
}

// The picture's columns [x0, x1) and rows [y0, y1) whose room pixel a tile or instance
// covers, the rows those of the whole picture.
RoomPainter::Box RoomPainter::Cover(const RoomPicture::Drawn& d) const {
  return {FirstAt(xs_, d.x), FirstAt(xs_, std::int64_t{d.x} + d.w), FirstAt(ys_, d.y),
          FirstAt(ys_, std::int64_t{d.y} + d.h)};
}

void RoomPainter::PaintDrawn(std::size_t index) {
  const RoomPicture::Drawn& d = drawn_[index];
  const Box& box = boxes_[index];
  const std::int32_t y0 = std::max(top_, box.y0);
  const std::int32_t y1 = std::min(bottom_, box.y1);
  if (box.x0 >= box.x1 || y0 >= y1) return;
  const std::int32_t held_index = drawn_held_[index];
  if (held_index >= 0) {
    // The image column of picture column x is d.sx + (xs_[x] - d.x): at scale 1 they are
    // consecutive, one span a row.
    const Held& held = held_[static_cast<std::size_t>(held_index)];
    const auto w = static_cast<std::size_t>(d.image.width);
    const std::int64_t shift = std::int64_t{d.sx} - d.x;
    const auto count = static_cast<std::size_t>(box.x1 - box.x0);
    for (std::int32_t y = y0; y < y1; ++y) {
      const auto sy = static_cast<std::size_t>(d.sy + (std::int64_t{ys_[static_cast<std::size_t>(y)]} - d.y));
      const RowKind kind = held.rows[sy];
      if (kind == RowKind::Clear) continue;
      const std::uint8_t* src = &held.rgba[sy * w * 4];
      std::uint8_t* dst = At(box.x0, y);
      if (scale_ == 1) {
        OverSpan(dst, src + static_cast<std::size_t>(shift + box.x0) * 4, count,
                 kind == RowKind::Opaque);
        continue;
      }
      for (std::size_t k = 0; k < count; ++k) {
        const auto column = static_cast<std::size_t>(
            shift + xs_[static_cast<std::size_t>(box.x0) + k]);
        Over(dst + k * 4, src + column * 4);
      }
    }
    return;
  }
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
void RoomPainter::PaintRow(const KeptImage& image, std::int32_t sy, std::int32_t y,
                           std::int32_t x0, std::int32_t x1, const Column& column) {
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
        OverKept(At(c, y), &source_[static_cast<std::size_t>(column(c) - first) * 4]);
      }
    }
    x = end;
  }
}

// A source row of room for `pixels` pixels.
std::uint8_t* RoomPainter::Source(std::size_t pixels) {
  if (source_.size() < pixels * 4) source_.resize(pixels * 4);
  return source_.data();
}

std::uint64_t RoomPainter::Cost() const {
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

}  // namespace korvane
