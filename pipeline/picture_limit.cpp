/*
 * Decides whether a picture may be decoded by loading only its header (FIF_LOAD_NOPIXELS) and
 * comparing the width times height it declares with kMaxPixelsPerView times the number of views;
 * formats that cannot report a size without decoding are refused.
 */
#include "pipeline/picture_limit.h"

#include <cstdio>

#include "pipeline/fi_bitmap.h"

namespace pipeline {

bool picture_size_allowed(FREE_IMAGE_FORMAT format, const char* path, int views, const char* shown_name) {
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return false;
  if (!FreeImage_FIFSupportsNoPixels(format)) {
    std::printf("Picture refused, shown black: the size of %s cannot be read before decoding it\n",
                shown_name);
    std::fflush(stdout);
    return false;
  }
  const BitmapPtr header = load_guarded(format, path, FIF_LOAD_NOPIXELS);
  if (!header) return false;
  const unsigned width = FreeImage_GetWidth(header.get());
  const unsigned height = FreeImage_GetHeight(header.get());
  // A views count of zero or below counts as one. For example, 2 views give 320,000,000, and a
  // 16000 x 10000 side-by-side picture (160,000,000) passes. The product is taken in 64 bits, so
  // 65535 x 65535 cannot overflow.
  const uint64_t limit = kMaxPixelsPerView * static_cast<uint64_t>(views > 0 ? views : 1);
  if (static_cast<uint64_t>(width) * height <= limit) return true;
  std::printf("Picture refused, shown black: %s claims %u x %u pixels, more than %u megapixels\n",
              shown_name, width, height, static_cast<unsigned>(limit / 1000000));
  std::fflush(stdout);
  return false;
}

}  // namespace pipeline
