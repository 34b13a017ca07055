#pragma once

// The painter of a room's picture (RoomPicture): the picture's rows drawn a band at a time
// as the PNG encoder asks for them, from the images kept in KeptImages. Apart from
// RoomPicture so that its benchmark (bench/room_painter.cpp) times the drawing alone.
//
// Rows are drawn by spans. The images drawn from are read once per picture into memory,
// as R, G, B, A, where that costs no more than drawing from them does (an image no larger
// than the pixels drawn from it, at most kMostHeldPixels, kMostHeldBytes for the picture
// in all); each of their rows is marked opaque, transparent or mixed, so that an opaque
// row's span is copied whole and a transparent one skipped. The picture's columns that a
// background shows of its image are worked out once per picture (the only divisions),
// as runs of consecutive image columns: a tiled background's row is copied run by run.
// What each tile and instance covers is found once per picture too. An image not held
// (larger, or drawn from too little) is read a row at a time, only where the picture
// shows it.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "everything/kept_images.h"
#include "everything/room_picture.h"
#include "images/png_writer.h"

namespace korvane {
namespace painting {

// The quotient n / d for every n below 2^25 and d in [255, 65025] (a blended pixel's
// colour and alpha, in 255ths), without dividing: (n * m) >> 42 with m = ceil(2^42 / d).
// As m * d - 2^42 < d <= 2^17 = 2^(42 - 25), it is exact for every such n, and n * m
// stays below 2^59.
class Reciprocals {
 public:
  static constexpr unsigned kLeast = 255, kMost = 65025;
  static constexpr unsigned kNumeratorsBelow = 1u << 25;
  Reciprocals() : m_(kMost - kLeast + 1) {
    for (unsigned d = kLeast; d <= kMost; ++d) {
      m_[d - kLeast] = ((std::uint64_t{1} << 42) + d - 1) / d;
    }
  }
  unsigned Divide(unsigned n, unsigned d) const {
    return static_cast<unsigned>((n * m_[d - kLeast]) >> 42);
  }

 private:
  std::vector<std::uint64_t> m_;
};

}  // namespace painting

// The picture's rows, drawn a band at a time as the encoder asks for them. Pixel (X, Y) of
// the picture shows the room's pixel (xs_[X], ys_[Y]) (RoomPicture::SizeFor); at scale 1
// that is (X, Y).
class RoomPainter final : public PngRows {
 public:
  // The largest image held in memory, and all those of one picture together.
  static constexpr std::uint64_t kMostHeldPixels = std::uint64_t{1} << 20;
  static constexpr std::uint64_t kMostHeldBytes = std::uint64_t{8} << 20;

  RoomPainter(const KeptImages& kept, const RoomPicture::Size& size, std::int32_t room_width,
              std::int32_t room_height, bool draw_colour, std::int32_t colour,
              const std::vector<RoomPicture::Layer>& layers,
              const std::vector<RoomPicture::Drawn>& drawn);

  void Row(std::uint32_t y, std::uint8_t* row) override;

  // What the picture costs in pixels drawn: every pixel of it once (its colour or nothing),
  // and again for every layer, tile and instance that covers it, so that a room of a few
  // pixels drawn over ten thousand times costs what it draws, not its area.
  std::uint64_t Cost() const;

 private:
  // An image held in memory: R, G, B, A, and what each row is.
  enum class RowKind : std::uint8_t { Mixed, Opaque, Clear };
  struct Held {
    std::vector<std::uint8_t> rgba;
    std::vector<RowKind> rows;
  };
  // A run of picture columns [at, at + count) (from the layer's first column) that show
  // image columns [column, column + count).
  struct Run {
    std::int32_t at, count, column;
  };
  // What is worked out once per picture for a layer whose image is held.
  struct LayerColumns {
    std::int32_t held = -1;             // into held_, -1: not held
    std::vector<std::int32_t> columns;  // the image column of each picture column x0 ...
    std::vector<Run> runs;              // the same as runs, where they are long enough
  };

  std::uint8_t* At(std::int32_t x, std::int32_t y) {
    return &band_[(static_cast<std::size_t>(y - top_) * width_ + static_cast<std::size_t>(x)) * 4];
  }
  void Prepare();
  void Paint(std::int32_t top);

  static std::pair<std::int32_t, std::int32_t> Covered(const std::vector<std::int32_t>& at,
                                                       std::int64_t from, std::int64_t length,
                                                       bool repeated);
  std::int64_t LayerWidth(const RoomPicture::Layer& l) const;
  std::int64_t LayerHeight(const RoomPicture::Layer& l) const;
  static bool Empty(const RoomPicture::Layer& l, std::int64_t tw, std::int64_t th);
  std::int64_t LayerColumn(const RoomPicture::Layer& l, std::int64_t tw, std::int32_t x) const;
  // The image row that band row `y` shows of layer `l`; -1 for none.
  std::int32_t LayerRow(const RoomPicture::Layer& l, std::int64_t th, std::int32_t y) const;

  void PaintLayer(std::size_t index);
  void PaintHeldLayer(const RoomPicture::Layer& l, const LayerColumns& c, std::int32_t x0);
  static std::int32_t FirstAt(const std::vector<std::int32_t>& at, std::int64_t room);
  struct Box {
    std::int32_t x0, x1, y0, y1;
  };
  Box Cover(const RoomPicture::Drawn& d) const;
  void PaintDrawn(std::size_t index);
  template <typename Column>
  void PaintRow(const KeptImage& image, std::int32_t sy, std::int32_t y, std::int32_t x0,
                std::int32_t x1, const Column& column);
  std::uint8_t* Source(std::size_t pixels);
  // Holds `image` when drawing `drawn` pixels from it pays for reading it whole and there
  // is room; its index into held_, or -1.
  std::int32_t Hold(const KeptImage& image, std::uint64_t drawn);

  // A source row read for a run of columns: at most this many pixels past its first (4 MiB).
  static constexpr std::int64_t kLongestRead = std::int64_t{1} << 20;
  // Columns read beyond what a run draws, at most, besides its spacing.
  static constexpr std::int64_t kReadSlack = 4096;

  const KeptImages& kept_;
  std::int32_t width_, height_;            // the picture's
  std::int32_t room_width_, room_height_;  // the room's
  std::int32_t scale_;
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

  // Worked out at the first row asked for (a picture refused by its cost reads nothing).
  std::vector<Held> held_;
  std::uint64_t held_bytes_ = 0;
  std::unordered_map<std::uint64_t, std::int32_t> held_at_;  // by the image's offset
  std::vector<LayerColumns> layer_columns_;                  // by layer
  std::vector<std::int32_t> drawn_held_;                     // by drawn: into held_, or -1
  std::vector<Box> boxes_;                                   // by drawn: what it covers
};

}  // namespace korvane
