// The MPO splitter: copies image 1 and image 2 of a multi-picture (MPO)
// file into two temporary JPEG files in the application data folder,
// decodes both into 24-bit bitmaps and removes the files again. Its
// diagnostics are console lines on standard output.
#pragma once

#include <string>

#include "pipeline/fi_bitmap.h"

namespace pipeline {

struct MpoViews {
  BitmapPtr image1;  // left view; null when it could not be decoded
  BitmapPtr image2;  // right view; likewise
};

// Splits and decodes the MPO file at `image_path`. Split files left over
// from an earlier run under the same base name are decoded instead of
// splitting again. Both split files are gone when it returns.
MpoViews split_mpo(const std::string& image_path);

// Writes the two split files of `image_path`: everything in front of image 2
// into `left_path`, image 2 into `right_path`. False when there is nothing
// to decode (the MPO file cannot be opened or holds no multi-picture
// header). Never allocates more than the MPO file holds.
bool write_mpo_split_files(const std::string& image_path, const std::string& left_path,
                           const std::string& right_path);

// "<appdata folder>/<file name up to its last '.'><suffix>", the path of one
// split file of `image_path` ("_mpo_l.jpg" left, "_mpo_r.jpg" right).
std::string mpo_split_file_path(const std::string& image_path, const char* suffix);

}  // namespace pipeline
