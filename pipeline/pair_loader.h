// The pair loader: turns one image of the folder into a stereo pair of eye
// surfaces fitted into the view size.
#pragma once

#include <SDL.h>

// One-time set-up of the decoders: silences libtiff's warning and error
// handlers, which would otherwise print dozens of lines per TIFF file on
// standard error. The viewer calls it once at start-up; LoadImageA also
// calls it itself, so loading is safe without it.
void pair_loader_init();

// Loads the image at `imagePath` into the caller's eye-surface slots.
//
// `Subfolder` selects the pair layout: 0 by extension (".mpo"/".MPO" an MPO
// file, else a side-by-side image), 1 mono image (an MPO file gives black),
// 2 finished anaglyph shown as a mono image, 3 separate view files (the
// right view at `rightPath`, read only here), 4 side-by-side image, 5 MPO
// file. Each picture is rescaled with its aspect ratio kept and centred on
// black in viewWidth x viewHeight.
//
// `*left` always receives a new eye surface (32-bit ARGB8888, rows top-down,
// alpha 0xFF); `*right` receives one in the two-view layouts (0, 3, 4, 5)
// and is left exactly as given in the mono layouts (1, 2). The slots are
// overwritten without freeing what they held; the caller owns the new
// surfaces and frees them with SDL_FreeSurface. A picture that cannot be
// decoded gives a black surface, and so does one whose header claims more
// pixels than picture_limit.h allows (with a console line). In the two-view
// layouts with two files (view files, MPO) both views are decoded and fitted
// on two threads at once. A slot gets null only when SDL cannot create a
// surface. Nothing is reported back; the few diagnostics are console lines
// on standard output.
void LoadImageA(const char* imagePath, const char* rightPath, SDL_Surface** left,
                SDL_Surface** right, int viewWidth, int viewHeight, int Subfolder);
