#include "pipeline/fi_bitmap.h"

#include <mutex>

#include "pipeline/tiff_layout.h"

namespace pipeline {

namespace {

// libjpeg, libtiff and libpng keep all decoding state per file; the raw
// decoder FreeImage links (the non-reentrant libraw) and the rarer plugins
// are not relied on for that.
bool reentrant(FREE_IMAGE_FORMAT format) {
  return format == FIF_JPEG || format == FIF_TIFF || format == FIF_PNG;
}

// The formats of the photos the programs list (JPEG, TIFF, camera raw) and
// PNG. FreeImage guesses other formats from a few bytes of a damaged file,
// and some of their readers crash on what they then find (Targa).
bool decoded(FREE_IMAGE_FORMAT format) {
  return format == FIF_JPEG || format == FIF_TIFF || format == FIF_PNG || format == FIF_RAW;
}

std::mutex& one_at_a_time() {
  static std::mutex decoder;
  return decoder;
}

}  // namespace

FREE_IMAGE_FORMAT detect_format(const char* path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path);
  return format;
}

BitmapPtr load_guarded(FREE_IMAGE_FORMAT format, const char* path, int flags) {
  if (!decoded(format)) return nullptr;
  // Some legal TIFF layouts end the process inside FreeImage.
  if (format == FIF_TIFF && !tiff_layout_supported(path)) return nullptr;
  std::unique_lock<std::mutex> lock(one_at_a_time(), std::defer_lock);
  if (!reentrant(format)) lock.lock();
  // FreeImage_Load refuses FIF_UNKNOWN and formats it cannot read by itself.
  return BitmapPtr(FreeImage_Load(format, path, flags));
}

BitmapPtr load_24bit(FREE_IMAGE_FORMAT format, const char* path) {
  BitmapPtr loaded = load_guarded(format, path, 0);
  if (!loaded || !FreeImage_HasPixels(loaded.get())) return nullptr;
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(loaded.get());
  if (type == FIT_BITMAP && FreeImage_GetBPP(loaded.get()) == 24) return loaded;
  // 16-bit greyscale keeps its top byte, as 16-bit RGB does: a dim picture
  // stays dim instead of being stretched to its own darkest-to-brightest.
  if (type == FIT_UINT16) {
    BitmapPtr grey(FreeImage_ConvertTo8Bits(loaded.get()));
    if (!grey) return nullptr;
    return BitmapPtr(FreeImage_ConvertTo24Bits(grey.get()));
  }
  // Greyscale, palette, 32-bit and 16-bit-per-channel pictures alike.
  if (FIBITMAP* converted = FreeImage_ConvertTo24Bits(loaded.get())) return BitmapPtr(converted);
  // Other non-standard types (float, 32-bit integer): scaled to 8 bits
  // rather than shown as black.
  BitmapPtr standard(FreeImage_ConvertToStandardType(loaded.get(), TRUE));
  if (!standard) return nullptr;
  return BitmapPtr(FreeImage_ConvertTo24Bits(standard.get()));
}

BitmapPtr new_canvas(int width, int height) {
  // FreeImage_Allocate clears the pixels.
  return BitmapPtr(FreeImage_Allocate(width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                      FI_RGBA_BLUE_MASK));
}

}  // namespace pipeline
