/*
 * Makes synthetic test pictures with FreeImage: make_photo fills a 24-bit bitmap with gradients,
 * grain and diagonal bands, save_photo saves and frees it, and the two write functions choose JPEG
 * or TIFF. read_all returns a file's bytes.
 */
#include "bench/bench_photo.h"

#include <FreeImage.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace benchphoto {

static FIBITMAP* make_photo(int w, int h, unsigned seed) {
  FIBITMAP* bmp = FreeImage_Allocate(w, h, 24);
  if (!bmp) return nullptr;
  uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    // FreeImage stores rows bottom-up, so row y is scanline h-1-y, which keeps y = 0 at the top.
    BYTE* row = FreeImage_GetScanLine(bmp, h - 1 - y);
    for (int x = 0; x < w; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // The noise's top four bits, minus 8, give grain from -8 to 7.
      const int grain = static_cast<int>((noise >> 24) & 15) - 8;
      auto clamp = [](int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
      row[x * 3 + FI_RGBA_RED] = clamp(x * 200 / w + 30 + grain);
      row[x * 3 + FI_RGBA_GREEN] = clamp(y * 200 / h + 20 + grain);
      // Bands step by 30 from 0 to 180: x=74, y=0, seed 1 gives (2+0+1)%7 = 3, so 90 plus grain.
      row[x * 3 + FI_RGBA_BLUE] = clamp(((x / 37 + y / 53 + static_cast<int>(seed)) % 7) * 30 + grain);
    }
  }
  return bmp;
}

static bool save_photo(FREE_IMAGE_FORMAT format, int flags, const std::string& path, int w, int h,
                       unsigned seed) {
  FIBITMAP* bmp = make_photo(w, h, seed);
  // A failed allocation returns false without writing the file.
  if (!bmp) return false;
  const bool ok = FreeImage_Save(format, bmp, path.c_str(), flags);
  FreeImage_Unload(bmp);
  return ok;
}

bool write_photo(const std::string& path, int w, int h, unsigned seed) {
  return save_photo(FIF_JPEG, JPEG_QUALITYGOOD, path, w, h, seed);
}

bool write_tiff_photo(const std::string& path, int w, int h, unsigned seed) {
  return save_photo(FIF_TIFF, 0, path, w, h, seed);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace benchphoto
