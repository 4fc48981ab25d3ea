#include "pipeline/fi_bitmap.h"

namespace pipeline {

FREE_IMAGE_FORMAT detect_format(const char* path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path);
  return format;
}

BitmapPtr load_24bit(FREE_IMAGE_FORMAT format, const char* path) {
  // FreeImage_Load refuses FIF_UNKNOWN and formats it cannot read by itself.
  BitmapPtr loaded(FreeImage_Load(format, path, 0));
  if (!loaded || !FreeImage_HasPixels(loaded.get())) return nullptr;
  if (FreeImage_GetImageType(loaded.get()) == FIT_BITMAP && FreeImage_GetBPP(loaded.get()) == 24)
    return loaded;
  // Greyscale, palette, 32-bit and 16-bit-per-channel pictures alike.
  if (FIBITMAP* converted = FreeImage_ConvertTo24Bits(loaded.get())) return BitmapPtr(converted);
  // 16-bit greyscale and other non-standard types: scale to 8 bits first
  // rather than showing a valid picture as black.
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
