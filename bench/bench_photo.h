// Camera-like test pictures for the benchmarks.
#pragma once

#include <string>

namespace benchphoto {

// Writes a w x h JPEG of smooth gradients with fine grain, so that the file
// is about as large as a camera's and decodes at a camera's cost.
bool write_photo(const std::string& path, int w, int h, unsigned seed);

// The same picture as a TIFF, as FreeImage writes it (LZW, one row per strip).
bool write_tiff_photo(const std::string& path, int w, int h, unsigned seed);

// The whole file as bytes ("" when it cannot be read).
std::string read_all(const std::string& path);

}  // namespace benchphoto
