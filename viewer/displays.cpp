// Displays, windows, the overlay font and the display test screen.
#include "viewer/displays.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/globals.h"
#include "common/messages.h"
#include "viewer/viewer_messages.h"

#ifndef VELDRA_FONT_PATH
#define VELDRA_FONT_PATH "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
#endif

namespace {

const Uint32 kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF, kAlpha = 0xFF000000;
const Uint32 kTestScreenMs = 4000;

[[noreturn]] void fail_sdl(const char* what) {
  write_fixed("%s%s\n", what, SDL_GetError());
  viewer_error_exit();
}

// Window, renderer, composition surface and texture of one window.
void create_window(ViewerWindow& w, const char* title, const SDL_Rect& place, Uint32 flags,
                   int surface_w, int surface_h) {
  w.window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
  if (!w.window) fail_sdl("SDL_CreateWindow failed: ");
  w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) fail_sdl("SDL_CreateRenderer failed: ");
  // The frame is composed straight into the texture's memory, so that no
  // copy into the texture is needed. The texture has no alpha channel: the
  // frame step makes every pixel opaque before the present (see
  // flatten_overlay), and SDL then copies it to the window row by row, as
  // it would an opaque ARGB one, only faster.
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                surface_w, surface_h);
  if (!w.texture) fail_sdl("SDL_CreateTexture failed: ");
  if (SDL_LockTexture(w.texture, nullptr, &w.pixels, &w.pitch) != 0) fail_sdl("SDL_LockTexture failed: ");
  w.surface = SDL_CreateRGBSurfaceFrom(w.pixels, surface_w, surface_h, 32, w.pitch, kRed, kGreen,
                                       kBlue, kAlpha);
  if (!w.surface) fail_sdl("SDL_CreateRGBSurface failed: ");
}

void release_window(ViewerWindow& w) {
  if (w.surface) SDL_FreeSurface(w.surface);
  if (w.texture) SDL_DestroyTexture(w.texture);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  if (w.window) SDL_DestroyWindow(w.window);
  w = ViewerWindow{};
}

}  // namespace

WindowLayout window_layout(const ViewerSettings& s, const SDL_Rect& a, const SDL_Rect& b) {
  WindowLayout l;
  switch (s.DisplayMode) {
    case SideBySide:
    case SideBySideMirrored: {
      // An odd display width loses one column: both halves are equal.
      int half = a.w / 2;
      l.first = {a.x, a.y, 2 * half, a.h};
      l.first_flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
      l.first_title = "Veldra_Rating";
      l.first_surface_w = 2 * half;
      l.first_surface_h = a.h;
      l.view_width = half;
      l.view_height = a.h;
      break;
    }
    case TwoDisplays:
    case TwoDisplaysMirrored:
      l.two_windows = true;
      l.first = a;
      l.second = b;
      l.first_flags = l.second_flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
      l.first_title = "VeldraRating_L";
      l.second_title = "VeldraRating_R";
      l.first_surface_w = a.w;
      l.first_surface_h = a.h;
      l.second_surface_w = b.w;
      l.second_surface_h = b.h;
      l.view_width = a.w;
      l.view_height = a.h;
      break;
    default:
      l.first = a;
      l.first_flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_MAXIMIZED;
      l.first_title = s.VerboseMode == 2 ? "Veldra#Rating" : "VeldraRating";
      l.first_surface_w = a.w;
      l.first_surface_h = a.h;
      l.view_width = a.w;
      l.view_height = a.h;
      break;
  }
  return l;
}

void setup_displays(Viewer& v) {
  const ViewerSettings& s = v.settings;
  Displays& d = v.displays;

  // The software renderer's frame goes to the X server as it is. Left to
  // itself SDL would pass it through an OpenGL texture first, which without
  // a GPU means Mesa's software rasteriser, its threads and more copies of
  // every frame for the same pixels. SDL_FRAMEBUFFER_ACCELERATION=1 in the
  // environment still wins.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  sdl_started = true;  // a failed start is ended all the same
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) fail_sdl("SDL_Init: ");
  v.current = StereoPair{};
  v.preload = StereoPair{};
  if (TTF_Init() < 0) fail_sdl("TTF_Init: ");
  ttf_started = true;
  d.ttf_started = true;
  std::atexit(SDL_Quit);

  d.count = SDL_GetNumVideoDisplays();
  if (s.VerboseMode > 0) {
    write_message(229, d.count);
    make_readyflag();
  }
  if (d.count <= 0) {
    write_message(302);
    viewer_error_exit();
  }

  static const int bounds_messages[4] = {240, 258, 274, 290};
  int readable = d.count < 4 ? d.count : 4;  // displays beyond the fourth are never asked
  for (int k = 1; k <= readable; ++k) {
    SDL_Rect& r = d.bounds[k - 1];
    if (SDL_GetDisplayBounds(k - 1, &r) != 0) {
      write_message(bounds_messages[k - 1]);
      viewer_error_exit();
    }
    if (s.VerboseMode > 0) {
      write_fixed("  Display #%d: x = %4d, y = %4d, w = %4d, h = %4d\n", k, r.x, r.y, r.w, r.h);
      make_readyflag();
    }
  }

  if (s.DisplayMode <= SideBySideMirrored) {
    if (s.Display_A > d.count) {
      write_message(s.DisplayMode <= TabHalfHeight ? 320 : 395, s.Display_A, d.count);
      viewer_error_exit();
    }
  } else {
    int larger = s.Display_A > s.Display_B ? s.Display_A : s.Display_B;
    if (larger > d.count) {
      write_message(470, s.Display_A, s.Display_B, d.count);
      viewer_error_exit();
    }
    const SDL_Rect& a = d.bounds[s.Display_A - 1];
    const SDL_Rect& b = d.bounds[s.Display_B - 1];
    if (a.w != b.w || a.h != b.h) {
      write_message(527);
      viewer_error_exit();
    }
  }

  const SDL_Rect& a = d.bounds[s.Display_A - 1];
  const SDL_Rect& b = d.bounds[s.Display_B - 1];
  WindowLayout l = window_layout(s, a, b);
  d.view_width = l.view_width;
  d.view_height = l.view_height;
  create_window(d.first, l.first_title, l.first, l.first_flags, l.first_surface_w, l.first_surface_h);
  if (l.two_windows)
    create_window(d.second, l.second_title, l.second, l.second_flags, l.second_surface_w,
                  l.second_surface_h);

  d.fs = d.view_height / 30;
  d.font = TTF_OpenFont(VELDRA_FONT_PATH, d.fs);
  if (!d.font) fail_sdl("TTF_OpenFont: ");

  SDL_ShowWindow(d.first.window);
  SDL_RaiseWindow(d.first.window);
  if (d.second.window) {
    SDL_ShowWindow(d.second.window);
    SDL_RaiseWindow(d.second.window);
  }
}

void mirror_rows(SDL_Surface* surface) {
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const int w = surface->w;
  for (int y = 0; y < surface->h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
    for (int k = 0; k < w / 2; ++k) std::swap(row[k], row[w - 1 - k]);
  }
}

namespace {

// The label in white, or null when it cannot be rendered (it is then left out).
SDL_Surface* render_label(TTF_Font* font, const char* text, bool mirrored) {
  if (!font) return nullptr;
  SDL_Surface* label = TTF_RenderText_Blended(font, text, SDL_Color{255, 255, 255, 255});
  if (label && mirrored) mirror_rows(label);
  return label;
}

// Draws the label with its top-left corner at (left, top) and frees it.
void draw_label(SDL_Surface* label, SDL_Surface* target, int left, int top) {
  if (!label) return;
  SDL_Rect place{left, top, 0, 0};
  SDL_UpperBlit(label, nullptr, target, &place);
  SDL_FreeSurface(label);
}

void draw_centred(SDL_Surface* label, SDL_Surface* target, int cx, int cy) {
  if (!label) return;
  draw_label(label, target, cx - label->w / 2, cy - label->h / 2);
}

// A clear surface of the window's composition surface's size for the
// labels: the blue shows through wherever no label is.
SDL_Surface* label_canvas(const ViewerWindow& w) {
  if (!w.surface) return nullptr;
  return SDL_CreateRGBSurface(0, w.surface->w, w.surface->h, 32, kRed, kGreen, kBlue, kAlpha);
}

// The labels blended over blue; returns their texture, to be destroyed
// when the screen ends.
SDL_Texture* present_on_blue(ViewerWindow& w, SDL_Surface* labels) {
  SDL_Texture* texture = labels ? SDL_CreateTextureFromSurface(w.renderer, labels) : nullptr;
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 255, 128);
  SDL_RenderClear(w.renderer);
  if (texture) SDL_RenderCopy(w.renderer, texture, nullptr, nullptr);
  return texture;
}

}  // namespace

void show_test_screen(Viewer& v) {
  const ViewerSettings& s = v.settings;
  Displays& d = v.displays;
  const bool german = Language == 0;
  const int vw = d.view_width, vh = d.view_height;
  TTF_Font* font = TTF_OpenFont(VELDRA_FONT_PATH, vh / 15);
  SDL_Surface* first = label_canvas(d.first);
  SDL_Surface* second = label_canvas(d.second);

  char text[64];
  auto label_text = [&](const char* format, int display) {
    std::snprintf(text, sizeof text, format, display);
    return text;
  };

  switch (s.DisplayMode) {
    case Anaglyph:
    case Interlaced:
    case Mono:
    case TabHalfHeight: {
      static const char* const english[] = {"Display %1d (Anaglyph)", "Display %1d (Interlaced)",
                                             "Display %1d (Mono)", "Display %1d (TAB, half height)"};
      const char* format = english[s.DisplayMode - 1];
      if (german && s.DisplayMode == TabHalfHeight) format = "Display %1d (TAB, halbe H\xF6he)";
      draw_centred(render_label(font, label_text(format, s.Display_A), false), first,
                   vw / 2, vh / 2);
      break;
    }
    case SideBySide:
    case SideBySideMirrored: {
      const bool mirrored = s.DisplayMode == SideBySideMirrored;
      draw_centred(render_label(font, label_text(german ? "Display %1d (links)" : "Display %1d (left)",
                                                 s.Display_A),
                                false),
                   first, vw / 2, vh / 2);
      const char* right = mirrored ? (german ? "(rechts gespiegelt)" : "(right mirrored)")
                                   : (german ? "(rechts)" : "(right)");
      draw_centred(render_label(font, right, mirrored), first, (3 * vw) / 2, vh / 2);
      break;
    }
    default: {
      const bool mirrored = s.DisplayMode == TwoDisplaysMirrored;
      SDL_Surface* left = render_label(
          font, label_text(german ? "Display %1d (links)" : "Display %1d (left)", s.Display_A), false);
      int left_x = left ? vw / 2 - left->w / 2 : 0;
      int top_y = left ? vh / 2 - left->h / 2 : 0;
      bool have_left = left != nullptr;
      draw_label(left, first, left_x, top_y);
      const char* format = mirrored ? (german ? "Display %1d (rechts gespiegelt)" : "Display %1d (right mirrored)")
                                    : (german ? "Display %1d (rechts)" : "Display %1d (right)");
      SDL_Surface* right = render_label(font, label_text(format, s.Display_B), mirrored);
      if (mirrored || !have_left)
        draw_centred(right, second, d.second.surface->w / 2, d.second.surface->h / 2);
      else
        draw_label(right, second, left_x, top_y);
      break;
    }
  }
  if (font) TTF_CloseFont(font);

  SDL_Texture* first_texture = present_on_blue(d.first, first);
  SDL_Texture* second_texture = d.second.window ? present_on_blue(d.second, second) : nullptr;
  SDL_RenderPresent(d.first.renderer);
  if (d.second.window) SDL_RenderPresent(d.second.renderer);

  // Wait until the time is up or Esc is pressed; every other event is dropped.
  const Uint32 end = SDL_GetTicks() + kTestScreenMs;
  bool escape = false;
  for (;;) {
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) escape = true;
      continue;
    }
    if (SDL_TICKS_PASSED(SDL_GetTicks(), end)) break;
    SDL_RenderPresent(d.first.renderer);
    SDL_ShowWindow(d.first.window);
    SDL_RaiseWindow(d.first.window);
    if (escape) break;
  }
  if (first_texture) SDL_DestroyTexture(first_texture);
  if (second_texture) SDL_DestroyTexture(second_texture);
  if (first) SDL_FreeSurface(first);
  if (second) SDL_FreeSurface(second);
}

void release_displays(Displays& d) {
  release_window(d.first);
  release_window(d.second);
  if (d.font) TTF_CloseFont(d.font);
  d.font = nullptr;
  if (ttf_started) TTF_Quit();
  ttf_started = false;
  d.ttf_started = false;
  SDL_Quit();
  sdl_started = false;
}
