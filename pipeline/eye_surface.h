// Eye surfaces: view-sized 32-bit SDL surfaces in ARGB8888 layout (bytes
// B, G, R, A in memory, rows top-down, alpha 0xFF) filled from a fitted
// 24-bit FreeImage picture.
#pragma once

#include <FreeImage.h>
#include <SDL.h>

namespace pipeline {

// Creates an eye surface of view size and fills it from `source`, which must
// be a 24-bit picture of exactly view size; any other source (or none) gives
// a black surface. Null only when SDL cannot create the surface.
SDL_Surface* make_eye_surface(FIBITMAP* source, int view_width, int view_height);

// An uninitialised surface of that layout, or null when SDL cannot make it.
SDL_Surface* new_eye_surface(int width, int height);

}  // namespace pipeline
