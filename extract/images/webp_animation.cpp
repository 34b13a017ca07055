/*
 * Encodes a run of RGBA frames as one lossless animated WebP, and estimates whether doing so stays
 * within a memory limit. Both jobs pull frames by index from 0 into one reused buffer and share
 * FrameConfig, so the estimate measures sizes under the settings of the real encoding. A source
 * given to both must be able to serve its frames twice.
 */
#include "images/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace korvane {
namespace {

struct EncoderDelete {
  void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

// A picture of libwebp's that is freed whatever happens.
struct Picture {
  WebPPicture picture;
  Picture() { WebPPictureInit(&picture); }
  ~Picture() { WebPPictureFree(&picture); }
};

struct Assembled {
  WebPData data;
  Assembled() { WebPDataInit(&data); }
  ~Assembled() { WebPDataClear(&data); }
};

struct MemoryWriter {
  WebPMemoryWriter writer;
  MemoryWriter() { WebPMemoryWriterInit(&writer); }
  ~MemoryWriter() { WebPMemoryWriterClear(&writer); }
};

// Every frame's encoding: lossless, colours under alpha 0 kept, not cleared.
bool FrameConfig(WebPConfig& config) {
  if (!WebPConfigInit(&config)) return false;
  config.lossless = 1;
  config.exact = 1;
  // With lossless set, quality is the effort spent on compression, not a loss of colour.
  config.quality = 75;
  config.method = 4;
  return true;
}

}  // namespace

bool WebpAnimationFits(const WebpAnimation& a, RgbaFrames& frames, std::uint64_t most) {
  const std::uint64_t frame_bytes =
      static_cast<std::uint64_t>(a.width) * static_cast<std::uint64_t>(a.height) * 4;
  const std::uint64_t buffers = kWebpFrameBuffers * frame_bytes;
  // Has to come before the subtractions below: they are unsigned, and most - buffers would wrap to
  // a huge allowance.
  if (buffers > most) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(a.frames, 0)) * frame_bytes;
  // Ten 100 x 100 frames have 400,000 bytes of pixels and 240,000 of buffers, so 900,000 is
  // compared with most - 240,000: a limit of 1,200,000 passes here, one of 1,000,000 goes on to
  // the trial encoding.
  if (2 * (pixels + pixels / 8) <= most - buffers) return true;
  // A frame that cannot be had or encoded here counts as fitting: the encoding itself
  // then reports it.
  WebPConfig config;
  if (!FrameConfig(config)) return true;
  std::vector<std::uint8_t> rgba(frame_bytes);
  std::uint64_t encoded = 0;
  for (std::int32_t i = 0; i < a.frames; ++i) {
    if (!frames.Frame(i, rgba.data())) return true;
    Picture picture;
    picture.picture.use_argb = 1;
    picture.picture.width = a.width;
    picture.picture.height = a.height;
    MemoryWriter written;
    picture.picture.writer = WebPMemoryWrite;
    picture.picture.custom_ptr = &written.writer;
    if (!WebPPictureImportRGBA(&picture.picture, rgba.data(), a.width * 4) ||
        !WebPEncode(&config, &picture.picture)) {
      return true;
    }
    encoded += written.writer.size;
    // Tested after each frame, so an animation that is too large ends the trial early.
    if (2 * encoded > most - buffers) return false;
  }
  return true;
}

FileContent::Produced WebpAnimationContent::Produce(FileSink& sink) const {
  const WebpAnimation& a = animation_;
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !FrameConfig(config)) {
    return Produced::NotEncoded;
  }
  options.anim_params.loop_count = 0;    // for ever
  options.anim_params.bgcolor = 0;       // transparent
  options.allow_mixed = 0;               // every frame lossless
  const std::unique_ptr<WebPAnimEncoder, EncoderDelete> encoder(
      WebPAnimEncoderNew(a.width, a.height, &options));
  if (!encoder) {
    return Produced::NotEncoded;
  }
  const std::size_t frame_bytes =
      static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4;
  std::vector<std::uint8_t> rgba(frame_bytes);
  // Each frame is added with its start time: at 33 ms, three frames start at 0, 33 and 66.
  int timestamp = 0;
  for (std::int32_t i = 0; i < a.frames; ++i) {
    if (!frames_.Frame(i, rgba.data())) return Produced::Damaged;
    Picture picture;
    picture.picture.use_argb = 1;
    picture.picture.width = a.width;
    picture.picture.height = a.height;
    if (!WebPPictureImportRGBA(&picture.picture, rgba.data(), a.width * 4) ||
        !WebPAnimEncoderAdd(encoder.get(), &picture.picture, timestamp, &config)) {
      return Produced::NotEncoded;
    }
    timestamp += a.frame_ms;
  }
  rgba = {};
  Assembled assembled;
  // The null frame marks the end; its timestamp is where the last frame stops, 99 in that example,
  // which gives that frame its duration.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &assembled.data)) {
    return Produced::NotEncoded;
  }
  // The file is assembled in memory first, so the sink gets it in one write or, after an earlier
  // failure, nothing.
  return sink.Write(assembled.data.bytes, assembled.data.size) ? Produced::Complete
                                                               : Produced::WriteFailed;
}

}  // namespace korvane
