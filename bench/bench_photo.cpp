#include "bench/bench_photo.h"

#include <FreeImage.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace benchphoto {

bool write_photo(const std::string& path, int w, int h, unsigned seed) {
  FIBITMAP* bmp = FreeImage_Allocate(w, h, 24);
  if (!bmp) return false;
  uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    BYTE* row = FreeImage_GetScanLine(bmp, h - 1 - y);
    for (int x = 0; x < w; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>((noise >> 24) & 15) - 8;
      auto clamp = [](int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
      row[x * 3 + FI_RGBA_RED] = clamp(x * 200 / w + 30 + grain);
      row[x * 3 + FI_RGBA_GREEN] = clamp(y * 200 / h + 20 + grain);
      row[x * 3 + FI_RGBA_BLUE] = clamp(((x / 37 + y / 53 + static_cast<int>(seed)) % 7) * 30 + grain);
    }
  }
  const bool ok = FreeImage_Save(FIF_JPEG, bmp, path.c_str(), JPEG_QUALITYGOOD);
  FreeImage_Unload(bmp);
  return ok;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace benchphoto
