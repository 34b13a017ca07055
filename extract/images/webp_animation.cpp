/*
 * Encodes a series of RGBA frames as one lossless WebP animation. Frames are pulled in index order
 * through a single reused buffer, imported into a libwebp picture and added to the encoder with a
 * running timestamp. The finished file is assembled in memory and goes out in one write, so an
 * earlier failure leaves the sink untouched.
 */
#include "images/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <new>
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

}  // namespace

FileContent::Produced WebpAnimationContent::Produce(FileSink& sink) const {
  const WebpAnimation& a = animation_;
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
    not_encoded_ = true;
    throw std::bad_alloc();
  }
  options.anim_params.loop_count = 0;    // for ever
  options.anim_params.bgcolor = 0;       // transparent
  options.allow_mixed = 0;               // every frame lossless
  config.lossless = 1;
  config.exact = 1;  // colours under alpha 0 are kept, not cleared
  // In lossless mode this sets the compression effort and costs no pixel accuracy.
  config.quality = 75;
  config.method = 4;
  const std::unique_ptr<WebPAnimEncoder, EncoderDelete> encoder(
      WebPAnimEncoderNew(a.width, a.height, &options));
  if (!encoder) {
    not_encoded_ = true;
    throw std::bad_alloc();
  }
  const std::size_t frame_bytes =
      static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4;
  std::vector<std::uint8_t> rgba(frame_bytes);
  int timestamp = 0;
  for (std::int32_t i = 0; i < a.frames; ++i) {
    if (!frames_.Frame(i, rgba.data())) return Produced::Damaged;
    Picture picture;
    // Has to be set before the import, which would otherwise convert to lossy YUV.
    picture.picture.use_argb = 1;
    picture.picture.width = a.width;
    picture.picture.height = a.height;
    if (!WebPPictureImportRGBA(&picture.picture, rgba.data(), a.width * 4) ||
        !WebPAnimEncoderAdd(encoder.get(), &picture.picture, timestamp, &config)) {
      not_encoded_ = true;
      throw std::bad_alloc();
    }
    timestamp += a.frame_ms;
  }
  // Releases the frame buffer before assembly allocates the whole file.
  rgba = {};
  Assembled assembled;
  // The null frame ends the series, and its timestamp gives the last frame its duration: three
  // frames of 33 ms start at 0, 33 and 66, and this call passes 99.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &assembled.data)) {
    not_encoded_ = true;
    throw std::bad_alloc();
  }
  return sink.Write(assembled.data.bytes, assembled.data.size) ? Produced::Complete
                                                               : Produced::WriteFailed;
}

}  // namespace korvane
