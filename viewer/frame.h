// The frame step of every pass: the shown stereo pair composed for the
// DisplayMode, the overlay texts drawn on it, the right picture mirrored
// where the DisplayMode asks for it, and every window presented.
#pragma once

#include <SDL.h>

#include "viewer/viewer.h"

void frame_step(Viewer& viewer);

// The shown texts of one frame, rendered; null where a text is off or
// yields no surface.
struct Overlays {
  SDL_Surface* counter = nullptr;
  SDL_Surface* rating = nullptr;
  SDL_Surface* name = nullptr;
  SDL_Surface* note = nullptr;

  Overlays() = default;
  Overlays(const Overlays&) = delete;
  Overlays& operator=(const Overlays&) = delete;
  ~Overlays() {
    for (SDL_Surface* s : {counter, rating, name, note})
      if (s) SDL_FreeSurface(s);
  }
};

// The stages of the frame step after the rating is stored, in its order;
// apart so that the frame benchmark can time each.
void render_overlays(Viewer& viewer, Overlays& overlays);
void compose_frame(Viewer& viewer);  // boundary rows, then the kernel
void draw_overlays(Viewer& viewer, const Overlays& overlays);
void mirror_right_picture(Viewer& viewer);
void present_windows(Viewer& viewer);

// Reverses `width` pixels from column `first` in every row of a 32-bit
// surface (rows in parallel).
void mirror_span(SDL_Surface* surface, int first, int width);

// The note text cut from its end until its width in `font` fits `limit`
// pixels (or nothing is left).
void fit_note(TTF_Font* font, char* note, int limit);
