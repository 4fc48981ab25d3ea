// The frame step: compose, overlays, mirroring, present.
#include "viewer/frame.h"

#include <SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pipeline/compose.h"
#include "viewer/image_table.h"

namespace {

const SDL_Color kBlackBox{0, 0, 0, 0};

// The eye surface when it is there and has the view size.
const SDL_Surface* usable(const SDL_Surface* eye, int w, int h) {
  if (!eye || !eye->pixels || eye->w != w || eye->h != h || eye->format->BytesPerPixel != 4)
    return nullptr;
  return eye;
}

}  // namespace

void render_overlays(Viewer& v, Overlays& o) {
  const LoopState& s = v.loop;
  TTF_Font* font = v.displays.font;
  if (!font) return;
  const int w = v.displays.view_width;
  const int fs = v.displays.fs;
  const int index = v.current_index;

  char counter[32], rating[32], name[256], note[128];
  counter[0] = rating[0] = name[0] = note[0] = '\0';
  if (s.counter_overlay) std::snprintf(counter, sizeof counter, "%d/%d", index, v.table.n);
  if (s.rating_overlay) {
    if (s.MinRating > 0)
      std::snprintf(rating, sizeof rating, "%d/%d", s.shown_rating, s.MinRating);
    else
      std::snprintf(rating, sizeof rating, "%d", s.shown_rating);
  }
  if (s.name_overlay)
    std::snprintf(name, sizeof name, "%s", file_name_of(v.table.path[index]).c_str());
  if (s.view_state == NoteText)
    std::snprintf(note, sizeof note, "%.120s", v.table.note[index].c_str());
  else if (s.view_state == GhostBustText)
    std::snprintf(note, sizeof note, "GhostBust = %1d", s.ghost_level);

  if (s.counter_overlay) o.counter = TTF_RenderText_Blended(font, counter, v.autoplay.counter_colour);
  if (s.rating_overlay) o.rating = TTF_RenderText_Blended(font, rating, s.rating_colour);
  if (s.name_overlay) o.name = TTF_RenderText_Shaded(font, name, kWhite, kBlackBox);
  if (s.view_state != NoText) {
    int limit = w - 2 * fs;
    if (s.name_overlay) {
      int nw = 0, nh = 0;
      TTF_SizeText(font, name, &nw, &nh);
      limit = static_cast<int>(w - 2.5 * fs - nw);
    }
    fit_note(font, note, limit);
    if (note[0]) o.note = TTF_RenderText_Shaded(font, note, kWhite, kBlackBox);
  }
}

namespace {

ComposeKernel kernel_for(int mode, int subfolder) {
  switch (mode) {
    case Anaglyph: return subfolder == 2 ? ComposeCopy : ComposeAnaglyph;
    case Interlaced: return ComposeInterlaced;
    case Mono: return ComposeMono;
    case TabHalfHeight: return ComposeTopBottom;
    case SideBySide:
    case SideBySideMirrored: return ComposeSideBySide;
    default: return ComposeTwoDisplays;
  }
}

}  // namespace

void compose_frame(Viewer& v) {
  Displays& d = v.displays;
  const int w = d.view_width, h = d.view_height;
  const int mode = v.settings.DisplayMode;
  const SDL_Surface* left = usable(v.current.left, w, h);
  // Mono pairs (and a right view that could not be made) have no right
  // picture: both eyes see the left one.
  const SDL_Surface* right = usable(v.current.right, w, h);
  if (!right) right = left;
  if (!left) {
    // Nothing to show: a black frame rather than a stale or foreign one.
    SDL_FillRect(d.first.surface, nullptr, 0xFF000000);
    if (d.second.surface) SDL_FillRect(d.second.surface, nullptr, 0xFF000000);
    return;
  }

  ComposeArgs a;
  a.width = w;
  a.height = h;
  a.FirstLineIndex = v.settings.FirstLineIndex;
  a.dest = static_cast<uint8_t*>(d.first.pixels);
  a.destPitch = d.first.pitch;
  if (d.second.surface) {
    a.dest2 = static_cast<uint8_t*>(d.second.pixels);
    a.dest2Pitch = d.second.pitch;
  }
  a.left = static_cast<const uint8_t*>(left->pixels);
  a.leftPitch = left->pitch;
  a.right = static_cast<const uint8_t*>(right->pixels);
  a.rightPitch = right->pitch;

  if (mode == Interlaced) ComposeInterlacedBoundary(a);
  if (mode == TabHalfHeight) ComposeTopBottomBoundary(a);
  compose_parallel(kernel_for(mode, v.settings.Subfolder), a);
}

namespace {

// Where the texts of one frame went: the parts of the composition surfaces
// that may hold pixels that are not opaque.
struct Drawn {
  ViewerWindow* window[8];
  SDL_Rect place[8];
  int count = 0;
};

void draw(SDL_Surface* text, ViewerWindow& window, Drawn& drawn, int x, int y) {
  SDL_Surface* surface = window.surface;
  if (!text || !surface) return;
  SDL_Rect place{x, y, 0, 0};
  // The blit leaves in `place` the rectangle it wrote.
  if (SDL_UpperBlit(text, nullptr, surface, &place) != 0 || place.w <= 0 || place.h <= 0) return;
  if (drawn.count < 8) {
    drawn.window[drawn.count] = &window;
    drawn.place[drawn.count] = place;
    ++drawn.count;
  }
}

// The texts leave pixels that are not opaque (a shaded text's box and the
// edges of its letters, a blended text's edges), which the window showed
// blended over the renderer's black clear. The window's table holds what
// that blend made of each colour byte at each alpha, measured with SDL's
// own blit in the window's pixel format, as the software renderer's copy
// did it (its stretching copy, when the window is not of the surface's
// size, blends with other arithmetic). Indexed [channel][alpha][byte].
void measure_over_black(ViewerWindow& win, bool stretched) {
  win.over_black.clear();
  Uint32 format = SDL_GetWindowPixelFormat(win.window);
  if (SDL_BYTESPERPIXEL(format) != 4) format = SDL_PIXELFORMAT_RGB888;
  SDL_Surface* every = SDL_CreateRGBSurface(0, 256, 256, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  SDL_Surface* black = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, format);
  if (every && black) {
    for (Uint32 a = 0; a < 256; ++a)
      for (Uint32 c = 0; c < 256; ++c)
        static_cast<Uint32*>(every->pixels)[a * every->pitch / 4 + c] = a << 24 | c << 16 | c << 8 | c;
    SDL_FillRect(black, nullptr, SDL_MapRGB(black->format, 0, 0, 0));
    SDL_SetSurfaceBlendMode(every, SDL_BLENDMODE_BLEND);
    SDL_Rect from{0, 0, 256, 256}, to = from;
    if (stretched)
      SDL_LowerBlitScaled(every, &from, black, &to);
    else
      SDL_UpperBlit(every, &from, black, &to);
    win.over_black.resize(3 * 256 * 256);
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 256; ++c) {
        Uint8 rgb[3];
        SDL_GetRGB(static_cast<Uint32*>(black->pixels)[a * black->pitch / 4 + c], black->format, &rgb[0],
                   &rgb[1], &rgb[2]);
        for (int k = 0; k < 3; ++k) win.over_black[(k * 256 + a) * 256 + c] = rgb[k];
      }
    win.over_black_stretched = stretched;
  }
  if (every) SDL_FreeSurface(every);
  if (black) SDL_FreeSurface(black);
}

// The pixels of `place` that are not opaque become what the window showed
// of them, and opaque: the texture then reaches the window as a plain copy,
// with the same picture.
void flatten_overlay(ViewerWindow& win, const SDL_Rect& place) {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(win.renderer, &out_w, &out_h);
  const bool stretched = out_w != win.surface->w || out_h != win.surface->h;
  if (win.over_black.empty() || win.over_black_stretched != stretched) measure_over_black(win, stretched);
  if (win.over_black.empty()) return;
  const Uint8* red = &win.over_black[0];
  const Uint8* green = red + 256 * 256;
  const Uint8* blue = green + 256 * 256;
  for (int y = place.y; y < place.y + place.h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(win.surface->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * win.surface->pitch);
    for (int x = place.x; x < place.x + place.w; ++x) {
      const Uint32 p = row[x];
      const Uint32 a = p >> 24;
      if (a == 255) continue;
      row[x] = 0xFF000000u | Uint32{red[a << 8 | (p >> 16 & 0xFF)]} << 16 |
               Uint32{green[a << 8 | (p >> 8 & 0xFF)]} << 8 | blue[a << 8 | (p & 0xFF)];
    }
  }
}

}  // namespace

// Each text at its places for the DisplayMode, in the order counter,
// rating, note, name; then the places made opaque. Every picture carries
// the same texts: the counter at the bottom left, the rating at the bottom
// right, the note at the top left and the name at the top right. A second
// picture stands w further right (5, 6), on the second window (7, 8), or in
// the other half (4: the bottom texts at half - a, the top texts half lower).
void draw_overlays(Viewer& v, const Overlays& o) {
  Displays& d = v.displays;
  const int w = d.view_width, h = d.view_height, fs = d.fs;
  const int a = (3 * fs) / 2, b = (5 * fs) / 2, half = h / 2;
  const int nw = o.name ? o.name->w : 0;
  Drawn drawn;

  struct Picture {
    ViewerWindow* window;
    int dx, top_dy, bottom_dy;
  };
  Picture pictures[2] = {{&d.first, 0, 0, 0}, {&d.first, 0, 0, 0}};
  int count = 2;
  switch (v.settings.DisplayMode) {
    case TabHalfHeight:
      pictures[1] = {&d.first, 0, half, half - h};
      break;
    case SideBySide:
    case SideBySideMirrored:
      pictures[1] = {&d.first, w, 0, 0};
      break;
    case TwoDisplays:
    case TwoDisplaysMirrored:
      pictures[1] = {&d.second, 0, 0, 0};
      break;
    default:
      count = 1;
      break;
  }
  auto at_each_picture = [&](SDL_Surface* text, int x, int y, bool top) {
    for (int k = 0; k < count; ++k) {
      const Picture& p = pictures[k];
      draw(text, *p.window, drawn, x + p.dx, y + (top ? p.top_dy : p.bottom_dy));
    }
  };
  at_each_picture(o.counter, fs, h - a, false);
  at_each_picture(o.rating, w - b, h - a, false);
  at_each_picture(o.note, fs, a, true);
  at_each_picture(o.name, w - fs - nw, a, true);
  for (int k = 0; k < drawn.count; ++k) flatten_overlay(*drawn.window[k], drawn.place[k]);
}

namespace {

// The composition surface is the texture's memory: it is handed back for
// the copy and taken again for the next frame (the same memory, with SDL's
// software renderer). The copy is opaque and covers the whole window, so
// no clear is needed before it.
void present(ViewerWindow& win) {
  SDL_UnlockTexture(win.texture);
  SDL_RenderCopy(win.renderer, win.texture, nullptr, nullptr);
}

void take_texture(ViewerWindow& win) {
  if (SDL_LockTexture(win.texture, nullptr, &win.pixels, &win.pitch) == 0) win.surface->pixels = win.pixels;
}

}  // namespace

void fit_note(TTF_Font* font, char* note, int limit) {
  std::size_t length = std::strlen(note);
  int tw = 0, th = 0;
  TTF_SizeText(font, note, &tw, &th);
  while (tw > limit && length > 0) {
    note[--length] = '\0';
    TTF_SizeText(font, note, &tw, &th);
  }
}

void mirror_span(SDL_Surface* surface, int first, int width) {
  if (!surface || surface->format->BytesPerPixel != 4 || first < 0 || width <= 0 ||
      first + width > surface->w)
    return;
  auto* base = static_cast<std::uint8_t*>(surface->pixels);
  const int pitch = surface->pitch;
  const int rows = surface->h;
#pragma omp parallel for schedule(static)
  for (int y = 0; y < rows; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * pitch) + first;
    for (int k = 0; k < width / 2; ++k) std::swap(row[k], row[width - 1 - k]);
  }
}

void mirror_right_picture(Viewer& v) {
  Displays& d = v.displays;
  if (v.settings.DisplayMode == SideBySideMirrored) mirror_span(d.first.surface, d.view_width, d.view_width);
  if (v.settings.DisplayMode == TwoDisplaysMirrored && d.second.surface)
    mirror_span(d.second.surface, 0, d.second.surface->w);
}

void present_windows(Viewer& v) {
  Displays& d = v.displays;
  present(d.first);
  if (d.second.window) present(d.second);
  SDL_RenderPresent(d.first.renderer);
  SDL_ShowWindow(d.first.window);
  if (d.second.window) {
    SDL_RenderPresent(d.second.renderer);
    SDL_ShowWindow(d.second.window);
  }
  take_texture(d.first);
  if (d.second.window) take_texture(d.second);
}

void frame_step(Viewer& v) {
  v.table.rating[v.current_index] = static_cast<signed char>(v.loop.shown_rating);

  Overlays overlays;
  render_overlays(v, overlays);
  compose_frame(v);
  draw_overlays(v, overlays);
  mirror_right_picture(v);
  present_windows(v);
}
