// Fitting decoded pictures into the view size: each picture is rescaled with
// its aspect ratio kept and centred on a black view canvas. The results are
// the sources of the eye surfaces; a null source stands for a black one.
#pragma once

#include "pipeline/fi_bitmap.h"

namespace pipeline {

struct FittedPair {
  BitmapPtr left;
  BitmapPtr right;
};

// One flat picture (mono image, finished anaglyph). Null picture: black.
BitmapPtr fit_mono(BitmapPtr picture, int view_width, int view_height);

// Two view pictures; the left one alone chooses the fit and the right one is
// brought to the same size. No left picture: black pair. No right picture:
// black right view.
FittedPair fit_two_views(BitmapPtr left, BitmapPtr right, int view_width, int view_height);

// One picture holding the left view in its left half and the right view in
// its right half. Null picture: black pair.
FittedPair fit_side_by_side(BitmapPtr picture, int view_width, int view_height);

}  // namespace pipeline
