/*
 * Builds view-sized ARGB8888 SDL surfaces and fills them from a 24-bit FreeImage bitmap, turning
 * its bottom-up rows top-down and setting alpha to opaque. A source of any other type, depth or
 * size gives an opaque black surface instead.
 */
#include "pipeline/eye_surface.h"

#include <cstdint>

namespace pipeline {

namespace {

bool fits_view(FIBITMAP* source, int view_w, int view_h) {
  return source && FreeImage_GetImageType(source) == FIT_BITMAP && FreeImage_GetBPP(source) == 24 &&
         static_cast<int>(FreeImage_GetWidth(source)) == view_w &&
         static_cast<int>(FreeImage_GetHeight(source)) == view_h;
}

}  // namespace

SDL_Surface* new_eye_surface(int width, int height) {
  // The masks put alpha in the top byte and blue in the bottom byte of each 32-bit pixel.
  return SDL_CreateRGBSurface(0, width, height, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
}

SDL_Surface* make_eye_surface(FIBITMAP* source, int view_w, int view_h) {
  SDL_Surface* surface = new_eye_surface(view_w, view_h);
  if (!surface) return nullptr;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return surface;
  const bool have_source = fits_view(source, view_w, view_h);
  for (int y = 0; y < view_h; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                            static_cast<size_t>(y) * surface->pitch);
    if (!have_source) {
      for (int x = 0; x < view_w; ++x) out[x] = 0xFF000000u;
      continue;
    }
    // FreeImage keeps rows bottom-up: surface row y is scan line Hv - 1 - y.
    const BYTE* in = FreeImage_GetScanLine(source, view_h - 1 - y);
    for (int x = 0; x < view_w; ++x, in += 3) {
      // Each pixel is packed as one word with alpha 0xFF in the top byte; for example, R=10, G=20,
      // B=30 gives 0xFF0A141E.
      out[x] = 0xFF000000u | (static_cast<uint32_t>(in[FI_RGBA_RED]) << 16) |
               (static_cast<uint32_t>(in[FI_RGBA_GREEN]) << 8) | in[FI_RGBA_BLUE];
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return surface;
}

}  // namespace pipeline
