// Pictures of what the user sees, read back for the tests under X.
#pragma once

#include <FreeImage.h>

#include <string>

// A picture taken with `import` (PNG): the X screen or one window.
class Shot {
 public:
  explicit Shot(const std::string& path) {
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (loaded) {
      bitmap_ = FreeImage_ConvertTo24Bits(loaded);
      FreeImage_Unload(loaded);
    }
  }
  ~Shot() {
    if (bitmap_) FreeImage_Unload(bitmap_);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  bool ok() const { return bitmap_ != nullptr; }
  int width() const { return static_cast<int>(FreeImage_GetWidth(bitmap_)); }
  int height() const { return static_cast<int>(FreeImage_GetHeight(bitmap_)); }
  // Red, green, blue of the pixel (x, y), y counted from the top.
  void rgb(int x, int y, int& r, int& g, int& b) const {
    const BYTE* row = FreeImage_GetScanLine(bitmap_, height() - 1 - y);
    r = row[3 * x + FI_RGBA_RED];
    g = row[3 * x + FI_RGBA_GREEN];
    b = row[3 * x + FI_RGBA_BLUE];
  }
  bool blue(int x, int y) const {
    int r, g, b;
    rgb(x, y, r, g, b);
    return r == 0 && g == 0 && b == 255;
  }

 private:
  FIBITMAP* bitmap_ = nullptr;
};
