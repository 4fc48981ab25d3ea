/*
 * Opens the TIFF with libtiff, reads five layout fields of its first directory and checks them
 * against a fixed allow-list; the deleter closes the handle on every return after a successful
 * open.
 */
#include "pipeline/tiff_layout.h"

#include <tiffio.h>

#include <initializer_list>
#include <memory>

namespace pipeline {

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

bool one_of(int value, std::initializer_list<int> set) {
  for (int v : set)
    if (v == value) return true;
  return false;
}

// Layouts checked against the decoder, each in contiguous and separate
// planes.
bool supported(int bits, int samples, int photometric, int planar, int format) {
  // Separate planes below 8 bits per sample are refused whatever the photometric interpretation.
  if (planar == PLANARCONFIG_SEPARATE && bits < 8) return false;
  const bool integer = format == SAMPLEFORMAT_UINT;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      // Two samples mean grey plus one extra channel, accepted only at 8 or 16 bits.
      if (integer)
        return (samples == 1 && one_of(bits, {1, 2, 4, 8, 16, 32})) ||
               (samples == 2 && one_of(bits, {8, 16}));
      if (format == SAMPLEFORMAT_INT) return samples == 1 && one_of(bits, {16, 32});
      return format == SAMPLEFORMAT_IEEEFP && samples == 1 && bits == 32;
    case PHOTOMETRIC_RGB:
      if (integer) return one_of(samples, {3, 4}) && one_of(bits, {8, 16});
      return format == SAMPLEFORMAT_IEEEFP && one_of(samples, {3, 4}) && bits == 32;
    case PHOTOMETRIC_PALETTE:
      return integer && samples == 1 && one_of(bits, {1, 2, 4, 8});
    case PHOTOMETRIC_SEPARATED:
      // Exactly 4 samples, so CMYK with extra channels is refused.
      return integer && samples == 4 && one_of(bits, {8, 16});
    case PHOTOMETRIC_YCBCR:
      return integer && samples == 3 && bits == 8;
    case PHOTOMETRIC_CIELAB:
      return integer && samples == 3 && one_of(bits, {8, 16});
    default:
      return false;
  }
}

}  // namespace

bool tiff_layout_supported(const char* path) {
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path, "r"));
  if (!tiff) return false;
  uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0;
  // The photometric interpretation has no default, so a file without it is refused. The other four
  // fields fall back to libtiff's defaults (1 bit, 1 sample, contiguous planes, unsigned integer),
  // which keeps the zero initial values from reaching supported().
  if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  return supported(bits, samples, photometric, planar, format);
}

}  // namespace pipeline
