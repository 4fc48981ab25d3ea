// Small helpers shared by the pair loader and MPO splitter tests: a private
// application data folder, eye-surface pixel access and test pictures.
#pragma once

#include <FreeImage.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pipeline/pair_loader.h"
#include "tests/support/test_support.h"

namespace loadertest {

// Points APPDATA at a fresh folder that holds "Veldra Rating", so split
// files never touch the user's own folder.
class AppDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pair_loader_init();  // the tests' own TIFF writes stay quiet too
    testsupport::make_dirs(appdata_.path() + "/Veldra Rating");
    setenv("APPDATA", appdata_.path().c_str(), 1);
  }
  std::string split_dir() const { return appdata_.path() + "/Veldra Rating"; }
  std::string file(const std::string& name) const { return work_ / name; }

  testsupport::TempDir appdata_{"veldra_appdata"};
  testsupport::TempDir work_{"veldra_images"};
};

// Frees the two slots of a stereo pair when the test ends.
struct Pair {
  SDL_Surface* left = nullptr;
  SDL_Surface* right = nullptr;
  Pair() = default;
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
  ~Pair() {
    SDL_FreeSurface(left);
    SDL_FreeSurface(right);
  }
};

// The pixel (x, y) of an eye surface as 0xAARRGGBB, row 0 the top.
inline uint32_t pixel(const SDL_Surface* s, int x, int y) {
  return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4);
}

inline bool is_view_surface(const SDL_Surface* s, int w, int h) {
  return s && s->w == w && s->h == h && s->pitch == 4 * w && s->format->BytesPerPixel == 4 &&
         s->format->Rmask == 0x00FF0000u && s->format->Gmask == 0x0000FF00u &&
         s->format->Bmask == 0x000000FFu && s->format->Amask == 0xFF000000u;
}

inline bool all_black(const SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (pixel(s, x, y) != 0xFF000000u) return false;
  return true;
}

// Pictures are painted in eight bands of colour: four columns of bands,
// top and bottom half, so that any shift, mirror or flip shows.
inline unsigned band_colour(int column_band, int row_half) {
  static const unsigned colours[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00},
                                         {0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x808080}};
  return colours[row_half][column_band];
}

struct PictureSize {
  int w, h;
};

inline unsigned band_fill(int x, int y, void* ctx) {
  auto* size = static_cast<PictureSize*>(ctx);
  return band_colour(x * 4 / size->w, y * 2 / size->h);
}

inline bool write_band_picture(const std::string& path, int w, int h) {
  PictureSize size{w, h};
  return testsupport::write_image(path, w, h, band_fill, &size);
}

// The palette colour nearest to an eye-surface pixel.
inline unsigned nearest_band_colour(uint32_t argb) {
  unsigned best = 0;
  long best_d = -1;
  for (int half = 0; half < 2; ++half)
    for (int band = 0; band < 4; ++band) {
      unsigned c = band_colour(band, half);
      long d = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        long diff = static_cast<long>((argb >> shift) & 0xFF) - static_cast<long>((c >> shift) & 0xFF);
        d += diff * diff;
      }
      if (best_d < 0 || d < best_d) best_d = d, best = c;
    }
  return best;
}

// The 24-bit picture that FreeImage decodes from bytes in memory.
inline FIBITMAP* decode_memory(const std::string& bytes) {
  FIMEMORY* mem = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                       static_cast<DWORD>(bytes.size()));
  FIBITMAP* raw = FreeImage_LoadFromMemory(FreeImage_GetFileTypeFromMemory(mem, 0), mem, 0);
  FreeImage_CloseMemory(mem);
  if (!raw) return nullptr;
  FIBITMAP* rgb = FreeImage_ConvertTo24Bits(raw);
  FreeImage_Unload(raw);
  return rgb;
}

// True when the eye surface holds exactly the pixels of `picture` (same
// size), upright, with alpha 0xFF.
inline ::testing::AssertionResult same_pixels(const SDL_Surface* s, FIBITMAP* picture) {
  if (!picture) return ::testing::AssertionFailure() << "no reference picture";
  const int w = static_cast<int>(FreeImage_GetWidth(picture));
  const int h = static_cast<int>(FreeImage_GetHeight(picture));
  if (!s || s->w != w || s->h != h) return ::testing::AssertionFailure() << "size differs";
  for (int y = 0; y < h; ++y) {
    const BYTE* row = FreeImage_GetScanLine(picture, h - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint32_t want = 0xFF000000u | (row[x * 3 + FI_RGBA_RED] << 16) | (row[x * 3 + FI_RGBA_GREEN] << 8) |
                      row[x * 3 + FI_RGBA_BLUE];
      if (pixel(s, x, y) != want)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                             << pixel(s, x, y) << ", expected " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

// A JPEG file's bytes, painted in bands (or one colour when solid != 0).
inline std::string jpeg_bytes(const testsupport::TempDir& dir, int w, int h, unsigned solid = 0) {
  const std::string path = dir / "picture.jpg";
  if (solid) testsupport::write_image(path, w, h, nullptr, nullptr, solid);
  else write_band_picture(path, w, h);
  return testsupport::read_file(path);
}

// The picture fitted the way the pair loader fits it, one view at a time:
// rescaled (bicubic) to w x h and pasted on a black view canvas at (x, y).
// The caller unloads the result.
inline FIBITMAP* reference_fit(FIBITMAP* picture, int view_w, int view_h, int w, int h, int x, int y) {
  FIBITMAP* canvas = FreeImage_Allocate(view_w, view_h, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                        FI_RGBA_BLUE_MASK);
  FIBITMAP* scaled = FreeImage_Rescale(picture, w, h, FILTER_BICUBIC);
  FreeImage_Paste(canvas, scaled, x, y, 256);
  FreeImage_Unload(scaled);
  return canvas;
}

// JPEG bytes whose frame header claims w x h pixels while the file holds
// only the few bytes of the original picture, as in a damaged file.
inline std::string claiming_size(std::string jpeg, unsigned w, unsigned h) {
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      jpeg[i + 5] = static_cast<char>(h >> 8);
      jpeg[i + 6] = static_cast<char>(h & 0xFF);
      jpeg[i + 7] = static_cast<char>(w >> 8);
      jpeg[i + 8] = static_cast<char>(w & 0xFF);
      return jpeg;
    }
  return "";
}

}  // namespace loadertest
