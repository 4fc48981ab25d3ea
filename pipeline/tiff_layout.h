// The TIFF layouts the decoder takes. FreeImage's TIFF reader aborts the
// process (a failed assertion) or crashes on some legal but unusual layouts
// (packed samples below 8 bits with extra channels or in separate planes, a
// palette with extra samples, floating-point CMYK, ...), so a TIFF file is
// checked with libtiff before it gets there.
#pragma once

namespace pipeline {

// True when the first picture of the TIFF file at `path` has one of the
// layouts that cameras and image programs write and the decoder reads
// safely: greyscale, RGB(A), palette, CMYK, YCbCr or CIELab with the usual
// sample sizes. False for any other layout and for a file libtiff cannot
// open.
bool tiff_layout_supported(const char* path);

}  // namespace pipeline
