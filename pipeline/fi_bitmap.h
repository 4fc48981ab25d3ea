// Owning handles for FreeImage bitmaps and the decoding step shared by the
// pair loader and the MPO splitter.
#pragma once

#include <FreeImage.h>

#include <memory>

namespace pipeline {

struct BitmapUnloader {
  void operator()(FIBITMAP* bitmap) const {
    if (bitmap) FreeImage_Unload(bitmap);
  }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapUnloader>;

// The format of a file judged by its content, or by its name when the
// content matches no format FreeImage knows.
FREE_IMAGE_FORMAT detect_format(const char* path);

// FreeImage_Load, safe to call from two threads at once: decoders that are
// not known to be reentrant (camera raw among them) run one at a time.
// Only JPEG, TIFF (in the layouts tiff_layout.h allows), PNG and camera raw
// are read; null for every other format.
BitmapPtr load_guarded(FREE_IMAGE_FORMAT format, const char* path, int flags);

// Loads `path` as `format` with default flags and brings it to 24 bits per
// pixel. Null when nothing could be loaded or converted. Does not look at
// the picture's size first: see picture_limit.h.
BitmapPtr load_24bit(FREE_IMAGE_FORMAT format, const char* path);

// A view-sized 24-bit bitmap, every byte 0 (black). Null when it cannot be
// allocated.
BitmapPtr new_canvas(int width, int height);

}  // namespace pipeline
