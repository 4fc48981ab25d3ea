// The frame step of every pass: the shown stereo pair composed for the
// DisplayMode, the overlay texts drawn on it, the right picture mirrored
// where the DisplayMode asks for it, and every window presented.
#pragma once

#include <SDL.h>

#include "viewer/viewer.h"

void frame_step(Viewer& viewer);

// Reverses `width` pixels from column `first` in every row of a 32-bit
// surface (rows in parallel).
void mirror_span(SDL_Surface* surface, int first, int width);

// The note text cut from its end until its width in `font` fits `limit`
// pixels (or nothing is left).
void fit_note(TTF_Font* font, char* note, int limit);
