#include "reading/fast_inflate.h"

#include <libdeflate.h>

#include <memory>

namespace korvane {

namespace {

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread, made on first use: it holds about 32 KiB of tables, too
// much to make for every small subimage.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

}  // namespace

FastInflate InflateWhole(const std::uint8_t* data, std::size_t count, std::uint8_t* out,
                         std::size_t capacity, std::size_t& produced,
                         std::size_t* consumed_out) {
  produced = 0;
  libdeflate_decompressor* decompressor = ThreadDecompressor();
  if (decompressor == nullptr || count == 0) return FastInflate::NotSure;
  std::size_t consumed = 0;
  std::size_t made = 0;
  // With actual_in given, bytes after the stream's end are allowed (and counted), as zlib
  // stops at the end of the stream; with actual_out given, the output may be shorter than
  // the room.
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(decompressor, data, count, out, capacity, &consumed, &made);
  switch (result) {
    case LIBDEFLATE_SUCCESS:
      produced = made;
      if (consumed_out != nullptr) *consumed_out = consumed;
      return FastInflate::Done;
    case LIBDEFLATE_INSUFFICIENT_SPACE: return FastInflate::TooLarge;
    case LIBDEFLATE_BAD_DATA:
    case LIBDEFLATE_SHORT_OUTPUT:
    default: return FastInflate::NotSure;
  }
}

}  // namespace korvane
