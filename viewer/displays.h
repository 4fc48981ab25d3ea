// Displays, windows, the overlay font and the display test screen.
#pragma once

#include "viewer/viewer.h"

// The windows, their sizes and the view size for the DisplayMode, with
// display A's bounds `a` and display B's bounds `b`.
WindowLayout window_layout(const ViewerSettings& settings, const SDL_Rect& a, const SDL_Rect& b);

// Starts SDL and SDL2_ttf, reads and reports the displays, checks the
// display settings, creates the window(s) with renderer, composition surface
// and texture, fixes the view size, opens the overlay font and shows the
// windows. Every failure writes its message and ends the process (status 1).
void setup_displays(Viewer& viewer);

// The display test screen: white labels on blue that name each window's
// display and picture, for 4000 ms or until Esc.
void show_test_screen(Viewer& viewer);

// Reverses the pixels of every row of a 32-bit surface.
void mirror_rows(SDL_Surface* surface);

// Frees the composition surfaces, textures, renderers and windows, closes the
// overlay font and ends SDL2_ttf and SDL.
void release_displays(Displays& displays);
