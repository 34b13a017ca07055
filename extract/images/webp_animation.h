#pragma once

// An animated image that browsers play, keeping every colour and alpha value exactly:
// lossless animated WebP, made by libwebp's animation encoder (WebPAnimEncoder). Unlike a
// 256-colour GIF with one transparent colour it keeps the full colours and alpha of an
// 8.x sprite; unlike APNG it needs no encoder Debian's libpng lacks.

#include <cstdint>

#include "common/file_output.h"
#include "images/encoded_content.h"

namespace korvane {

// The frames of an animation, handed to the encoder one at a time.
class RgbaFrames {
 public:
  // Fills `rgba` with frame `index`: width x height pixels of R, G, B, A (straight alpha),
  // rows top first. Returns false when the frame cannot be had (it could not be read).
  virtual bool Frame(std::int32_t index, std::uint8_t* rgba) = 0;

 protected:
  ~RgbaFrames() = default;
};

struct WebpAnimation {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t frames = 0;
  std::int32_t frame_ms = 33;  // how long each frame shows
};

// The largest side a WebP image may have (the format's own bound).
inline constexpr std::int32_t kLargestWebpSide = 16383;

// An animated WebP file made as it is written: every frame lossless, with its colours kept
// under fully transparent pixels too, looping for ever. The encoder keeps the frames
// encoded so far and a few frame-sized buffers, never the frames themselves. Produce
// returns Damaged when a frame cannot be had and NotEncoded when the encoder cannot be, or
// cannot take a frame or assemble the file.
class WebpAnimationContent final : public EncodedContent {
 public:
  WebpAnimationContent(const WebpAnimation& animation, RgbaFrames& frames)
      : animation_(animation), frames_(frames) {}
  Produced Produce(FileSink& sink) const override;

 private:
  const WebpAnimation& animation_;
  RgbaFrames& frames_;
};

// Whether the encoder of WebpAnimationContent would hold at most `most` bytes while it makes
// `animation` from `frames`. libwebp's animation encoder keeps every frame it has encoded
// until the file is assembled, then the assembled file beside them, and a few frames'
// worth of canvases and candidates (kWebpFrameBuffers): what it holds is twice the file
// and those frames. A lossless frame encodes to no more than about its own pixels (an
// eighth more is allowed for), so frames whose pixels fit need nothing more; otherwise
// each frame is encoded on its own, as the encoder makes a whole frame, to learn its size,
// and the sum decides. A frame that cannot be had or encoded counts as fitting: the
// encoding itself then reports it.
bool WebpAnimationFits(const WebpAnimation& animation, RgbaFrames& frames, std::uint64_t most);
inline constexpr std::uint64_t kWebpFrameBuffers = 6;

}  // namespace korvane
