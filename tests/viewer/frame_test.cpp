// What the user sees of the running viewer: every DisplayMode's picture, the
// overlay texts and the mirroring, taken from real X servers and compared
// pixel for pixel with frames worked out here from the composition, overlay
// and mirroring rules (plus a few pixels worked out by hand, so that a rule
// copied wrongly into both places is still caught).
#include <FreeImage.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pipeline/ghost.h"
#include "pipeline/pair_loader.h"
#include "screen_shot.h"
#include "viewer_run.h"
#include "x_server.h"

namespace {

// ---------------------------------------------------------------------------
// Surfaces and test pictures

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// A surface in the layout of the eye and composition surfaces (ARGB8888).
SurfacePtr new_surface(int w, int h) {
  return SurfacePtr(SDL_CreateRGBSurface(0, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
}

std::uint32_t& pixel(SDL_Surface* s, int x, int y) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}
std::uint32_t pixel(const SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                y * s->pitch)[x];
}

constexpr unsigned rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

// Picture fills, 0xRRGGBB by pixel (row 0 at the top).
using Fill = unsigned (*)(int x, int y, void* ctx);

unsigned solid_left(int, int, void*) { return rgb(201, 100, 50); }
unsigned solid_right(int, int, void*) { return rgb(30, 61, 90); }
// Rows that change from one to the next (the vertical filter shows) and a
// ramp across (a side or a mirroring shows); the eyes differ everywhere.
unsigned striped_left(int x, int y, void*) { return y % 2 ? rgb(41, 220, x & 255) : rgb(201, 100, x & 255); }
unsigned striped_right(int x, int y, void*) { return rgb(y % 3 == 0 ? 30 : 130, 61, 255 - (x & 255)); }
unsigned black(int, int, void*) { return 0; }
unsigned white(int, int, void*) { return rgb(255, 255, 255); }

struct Pair {
  const char* name;
  Fill left, right;  // right null: a mono image
};
const Pair kSolid{"solid pair", solid_left, solid_right};
const Pair kStriped{"striped pair", striped_left, striped_right};
const Pair kBlackWhite{"black and white pair", black, white};
const Pair kStripedMono{"striped mono image", striped_left, nullptr};

// One picture with the left view in its left half and the right view in
// its right half, each `width` wide.
struct SideBySide {
  const Pair* pair;
  int width;
};
unsigned side_by_side(int x, int y, void* ctx) {
  const SideBySide* s = static_cast<const SideBySide*>(ctx);
  return x < s->width ? s->pair->left(x, y, nullptr) : s->pair->right(x - s->width, y, nullptr);
}

// An eye surface as the pair loader makes it from a picture of view size.
SurfacePtr eye(Fill fill, int w, int h) {
  SurfacePtr s = new_surface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixel(s.get(), x, y) = 0xFF000000u | fill(x, y, nullptr);
  return s;
}

// The pair as make_ghost leaves it at `level` after a fresh load.
void reduce_ghosts(SurfacePtr& left, SurfacePtr& right, int level) {
  SDL_Surface* l = left.release();
  SDL_Surface* r = right.release();
  SDL_Surface* backup_left = nullptr;
  SDL_Surface* backup_right = nullptr;
  int saved = 0;
  make_ghost(&l, &r, &backup_left, &backup_right, level, &saved);
  left.reset(l);
  right.reset(r);
  SurfacePtr free_left(backup_left), free_right(backup_right);
  EXPECT_EQ(saved, 1);
}

// ---------------------------------------------------------------------------
// The expected frame

int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

int grey(std::uint32_t p) {
  const double g = (0.3 * channel(p, 16) + 0.5 * channel(p, 8)) + 0.2 * channel(p, 0);
  return g > 255.0 ? 255 : static_cast<int>(g);
}

// The vertical 1-2-1 filter of row s at column x, every byte alone.
std::uint32_t filtered(const SDL_Surface* e, int x, int s) {
  const std::uint32_t a = pixel(e, x, s - 1), b = pixel(e, x, s), c = pixel(e, x, s + 1);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= static_cast<std::uint32_t>((channel(a, shift) + 2 * channel(b, shift) + channel(c, shift)) >> 2)
           << shift;
  return out;
}

struct Frame {
  SurfacePtr first, second;  // second: the right display (DisplayModes 7, 8)
};

// The composed picture before texts and mirroring. `right` is the left
// picture again for mono images.
Frame composed(int mode, int first_line, bool copy, const SDL_Surface* left, const SDL_Surface* right) {
  const int w = left->w, h = left->h, half = h / 2;
  Frame f;
  f.first = new_surface(mode == 5 || mode == 6 ? 2 * w : w, h);
  if (mode == 7 || mode == 8) f.second = new_surface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t& out = pixel(f.first.get(), x, y);
      switch (mode) {
        case 1:
          if (copy) {
            out = pixel(left, x, y);
          } else {
            const std::uint32_t l = pixel(left, x, y), r = pixel(right, x, y);
            const std::uint32_t gl = static_cast<std::uint32_t>(grey(l)),
                                gr = static_cast<std::uint32_t>(grey(r));
            out = (l & 0xFF000000u) | gl << 16 | gr << 8 | gr;
          }
          break;
        case 2: {
          const bool left_row = (y % 2 == 0) == (first_line == 0);
          const SDL_Surface* e = left_row ? left : right;
          out = (y == 0 || y == h - 1) ? pixel(e, x, y) : filtered(e, x, y);
          break;
        }
        case 4:
          if (y == 0)
            out = pixel(left, x, 0);
          else if (y == half - 1)
            out = pixel(left, x, 2 * (half - 1));
          else if (y == half)
            out = pixel(right, x, h % 2 ? 0 : 2 * half - h);
          else if (y == h - 1)
            out = pixel(right, x, h - 2);
          else if (y < half)
            out = filtered(left, x, 2 * y);
          else
            out = filtered(right, x, 2 * y - h);
          break;
        case 5:
        case 6:
          out = pixel(left, x, y);
          pixel(f.first.get(), w + x, y) = pixel(right, x, y);
          break;
        case 7:
        case 8:
          out = pixel(left, x, y);
          pixel(f.second.get(), x, y) = pixel(right, x, y);
          break;
        default:  // 3
          out = pixel(left, x, y);
      }
    }
  return f;
}

const SDL_Color kWhiteText{255, 255, 255, 255};
const SDL_Color kYellowText{255, 255, 0, 255};

// The overlay texts of a frame; an empty text is not shown.
struct Texts {
  std::string counter;
  SDL_Color counter_colour = kWhiteText;
  std::string rating;
  SDL_Color rating_colour = kWhiteText;
  std::string name, note;
};

void blit(SDL_Surface* text, SDL_Surface* target, int x, int y) {
  SDL_Rect place{x, y, 0, 0};
  SDL_UpperBlit(text, nullptr, target, &place);
}

// Draws the texts at their places for the DisplayMode, then mirrors the
// right picture where the DisplayMode asks for it. The notes used here fit
// their room, so no cutting is needed.
void decorate(Frame& f, int mode, int w, int h, const Texts& t) {
  if (TTF_WasInit() == 0) TTF_Init();
  const int fs = h / 30, a = (3 * fs) / 2, b = (5 * fs) / 2, half = h / 2;
  TTF_Font* font = TTF_OpenFont(VELDRA_FONT_PATH, fs);
  ASSERT_NE(font, nullptr) << VELDRA_FONT_PATH;
  const SDL_Color box{0, 0, 0, 0};
  SurfacePtr counter(t.counter.empty() ? nullptr
                                       : TTF_RenderText_Blended(font, t.counter.c_str(), t.counter_colour));
  SurfacePtr rating(t.rating.empty() ? nullptr
                                     : TTF_RenderText_Blended(font, t.rating.c_str(), t.rating_colour));
  SurfacePtr name(t.name.empty() ? nullptr : TTF_RenderText_Shaded(font, t.name.c_str(), kWhiteText, box));
  SurfacePtr note(t.note.empty() ? nullptr : TTF_RenderText_Shaded(font, t.note.c_str(), kWhiteText, box));
  TTF_CloseFont(font);
  const int nw = name ? name->w : 0;

  // Where each text goes: (surface, x, y) per copy.
  struct Place {
    SDL_Surface* on;
    int x, y;
  };
  SDL_Surface* first = f.first.get();
  SDL_Surface* second = f.second.get();
  std::vector<Place> counters, ratings, notes, names;
  if (mode == 4) {
    counters = {{first, fs, h - a}, {first, fs, half - a}};
    ratings = {{first, w - b, h - a}, {first, w - b, half - a}};
    notes = {{first, fs, a}, {first, fs, half + a}};
    names = {{first, w - fs - nw, a}, {first, w - fs - nw, half + a}};
  } else if (mode == 5 || mode == 6) {
    counters = {{first, fs, h - a}, {first, w + fs, h - a}};
    ratings = {{first, 2 * w - b, h - a}, {first, w - b, h - a}};
    notes = {{first, fs, a}, {first, w + fs, a}};
    names = {{first, w - fs - nw, a}, {first, 2 * w - fs - nw, a}};
  } else if (mode == 7 || mode == 8) {
    counters = {{first, fs, h - a}, {second, fs, h - a}};
    ratings = {{first, w - b, h - a}, {second, w - b, h - a}};
    notes = {{first, fs, a}, {second, fs, a}};
    names = {{first, w - fs - nw, a}, {second, w - fs - nw, a}};
  } else {
    counters = {{first, fs, h - a}};
    ratings = {{first, w - b, h - a}};
    notes = {{first, fs, a}};
    names = {{first, w - fs - nw, a}};
  }
  const std::pair<SDL_Surface*, const std::vector<Place>*> order[] = {
      {counter.get(), &counters}, {rating.get(), &ratings}, {note.get(), &notes}, {name.get(), &names}};
  for (const auto& text : order)
    if (text.first)
      for (const Place& p : *text.second) blit(text.first, p.on, p.x, p.y);

  auto reverse = [](SDL_Surface* s, int from, int width) {
    for (int y = 0; y < s->h; ++y)
      for (int k = 0; k < width / 2; ++k) std::swap(pixel(s, from + k, y), pixel(s, from + width - 1 - k, y));
  };
  if (mode == 6) reverse(first, w, w);
  if (mode == 8) reverse(second, 0, w);
}

// What a window shows of a composition surface: the surface goes through a
// texture onto the cleared software renderer, blended by its alpha (which
// the blended texts leave a little below 255 at their edges).
SurfacePtr presented(SDL_Surface* composition) {
  SurfacePtr screen(
      SDL_CreateRGBSurfaceWithFormat(0, composition->w, composition->h, 32, SDL_PIXELFORMAT_RGB888));
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen.get());
  SDL_Texture* texture = renderer ? SDL_CreateTextureFromSurface(renderer, composition) : nullptr;
  if (texture) {
    SDL_UpdateTexture(texture, nullptr, composition->pixels, composition->pitch);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_DestroyTexture(texture);
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  return screen;
}

// The screen's pictures of the frame.
Frame expected(int mode, int first_line, bool copy, const SDL_Surface* left, const SDL_Surface* right,
               const Texts& texts) {
  Frame f = composed(mode, first_line, copy, left, right ? right : left);
  decorate(f, mode, left->w, left->h, texts);
  Frame shown;
  shown.first = presented(f.first.get());
  if (f.second) shown.second = presented(f.second.get());
  return shown;
}

// Where the screen differs from `want` placed at (x0, y0): "" when nowhere.
std::string difference(const Shot& shot, int x0, int y0, const SDL_Surface* want) {
  if (x0 + want->w > shot.width() || y0 + want->h > shot.height()) return "the screen is too small";
  long differ = 0;
  std::string first;
  for (int y = 0; y < want->h; ++y)
    for (int x = 0; x < want->w; ++x) {
      int r, g, b;
      shot.rgb(x0 + x, y0 + y, r, g, b);
      const std::uint32_t p = pixel(want, x, y);
      if (r == channel(p, 16) && g == channel(p, 8) && b == channel(p, 0)) continue;
      if (++differ <= 3) {
        char line[160];
        std::snprintf(line, sizeof line, " (%d,%d) shows %d,%d,%d, expected %d,%d,%d;", x0 + x, y0 + y, r, g,
                      b, channel(p, 16), channel(p, 8), channel(p, 0));
        first += line;
      }
    }
  return differ ? std::to_string(differ) + " pixels differ:" + first : "";
}

// A pixel worked out by hand: screen position and red, green, blue.
struct HandPixel {
  int x, y, r, g, b;
};

// ---------------------------------------------------------------------------
// The viewer under X

class FrameOnX : public ViewerRun {
 protected:
  XServer server;
  std::unique_ptr<Background> viewer;
  std::string picture = root / "screen.png";

  void SetUp() override {
    ViewerRun::SetUp();
    // Ratings come from the real exiftool on PATH.
    std::remove((work + "/exiftool").c_str());
  }

  int screen_w = 640, screen_h = 480;  // of one display

  // One display (Xvfb), or two side by side (Xorg).
  static bool have_x(bool two_displays) { return on_path(two_displays ? "Xorg" : "Xvfb"); }
  bool start_x(bool two_displays, int width = 640, int height = 480) {
    screen_w = width;
    screen_h = height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const bool up = two_displays ? server.start_multi({size, size}) : server.start_xvfb(size);
    video = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display};
    return up;
  }

  // The picture files of one image "a" for the Subfolder (1 mono, 2
  // anaglyph, 3 view files, 4 side by side), each eye's picture of view size
  // w x h (lossless TIFF, so the eye surfaces hold exactly these pixels);
  // the rating CSV gives it the note "sharp".
  void write_images(int subfolder, const Pair& pair, int w, int h) {
    std::string name = "a.tif";
    if (subfolder == 4) {
      testsupport::make_dirs(pics + "/zs");
      SideBySide both{&pair, w};
      ASSERT_TRUE(testsupport::write_image(pics + "/zs/a.tif", 2 * w, h, side_by_side, &both));
    } else if (subfolder == 3) {
      testsupport::make_dirs(pics + "/zl");
      testsupport::make_dirs(pics + "/zr");
      ASSERT_TRUE(testsupport::write_image(pics + "/zl/a_zl.tif", w, h, pair.left));
      ASSERT_TRUE(testsupport::write_image(pics + "/zr/a_zr.tif", w, h, pair.right));
      name = "a_zl.tif";
    } else {
      const std::string folder = subfolder == 2 ? pics + "/za" : pics;
      testsupport::make_dirs(folder);
      ASSERT_TRUE(testsupport::write_image(folder + "/a.tif", w, h, pair.left));
    }
    testsupport::write_file(pics + "/veldra_rating.csv", "   1; " + name + "; -1; sharp\n");
  }

  // Starts the viewer on `parameters` and gives its (first) window the keys.
  bool launch(const std::string& parameters, const std::string& title) {
    testsupport::write_file(ini, parameters);
    // The X libraries leave allocations LeakSanitizer would report.
    viewer.reset(new Background({program(), ini},
                                environment({"VELDRA_RATING_PASSES=", "ASAN_OPTIONS=detect_leaks=0"}), work));
    return server.focus_window(title) != "";
  }

  // Takes pictures of the screen until it shows `want` (the first window at
  // the left edge, the second one to its right) or the time is up; returns
  // the last difference, "" when it matched. The last picture stays in
  // `picture`.
  std::string shows(const Frame& want) {
    std::string last = "no picture of the screen";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    do {
      if (server.tool({"import", "-window", "root", picture}).status != 0) continue;
      Shot shot(picture);
      if (!shot.ok()) continue;
      last = difference(shot, 0, 0, want.first.get());
      if (last.empty() && want.second) {
        last = difference(shot, want.first->w, 0, want.second.get());
        if (!last.empty()) last = "right display: " + last;
      }
      if (last.empty()) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } while (std::chrono::steady_clock::now() < deadline);
    return last;
  }

  void expect_pixels(const std::vector<HandPixel>& pixels, const std::string& what) {
    Shot shot(picture);
    ASSERT_TRUE(shot.ok());
    for (const HandPixel& p : pixels) {
      int r, g, b;
      shot.rgb(p.x, p.y, r, g, b);
      EXPECT_EQ(rgb(r, g, b), rgb(p.r, p.g, p.b))
          << what << " at (" << p.x << "," << p.y << "): " << r << "," << g << "," << b;
    }
  }

  void press(const std::vector<std::string>& keys) { EXPECT_TRUE(server.press(keys)); }

  void quit(const std::string& what) {
    press({"Escape"});
    EXPECT_EQ(viewer->wait(15000), 0) << what;
    viewer.reset();
  }
};

std::string title_of(int mode) {
  if (mode == 5 || mode == 6) return "Veldra_Rating";
  if (mode == 7 || mode == 8) return "VeldraRating_L";
  return "VeldraRating";
}

std::string mode_settings(int mode, int subfolder, int first_line, const std::string& more = "") {
  return more + "DisplayMode=" + std::to_string(mode) + "\nSubfolder=" + std::to_string(subfolder) +
         "\nFirstLineIndex=" + std::to_string(first_line) + "\n";
}

// One run: a DisplayMode with a picture, its first frame (counter and
// rating), a few pixels by hand, then keys f and t (name and note).
struct ModeCase {
  int mode;
  int first_line;
  int subfolder;
  Pair pair;
  std::vector<HandPixel> hand;
};

class ModesOnX : public FrameOnX {
 protected:
  void run_case(const ModeCase& c) {
    const std::string what = "DisplayMode " + std::to_string(c.mode) + ", FirstLineIndex " +
                             std::to_string(c.first_line) + ", Subfolder " + std::to_string(c.subfolder) +
                             ", " + c.pair.name;
    const int h = screen_h;
    const int w = c.mode == 5 || c.mode == 6 ? screen_w / 2 : screen_w;
    write_images(c.subfolder, c.pair, w, h);
    SurfacePtr left = eye(c.pair.left, w, h);
    SurfacePtr right = c.subfolder == 1 || c.subfolder == 2 ? nullptr : eye(c.pair.right, w, h);

    ASSERT_TRUE(launch(settings(mode_settings(c.mode, c.subfolder, c.first_line)), title_of(c.mode)))
        << what << ": " << messages();
    Texts texts;
    texts.counter = "1/1";
    texts.rating = "0";
    Frame first = expected(c.mode, c.first_line, c.subfolder == 2, left.get(), right.get(), texts);
    EXPECT_EQ(shows(first), "") << what;
    expect_pixels(c.hand, what);

    press({"f", "t"});
    texts.name = c.subfolder == 3 ? "a_zl.tif" : "a.tif";
    texts.note = "sharp";
    Frame named = expected(c.mode, c.first_line, c.subfolder == 2, left.get(), right.get(), texts);
    EXPECT_EQ(shows(named), "") << what << " with name and note";
    quit(what);
  }
};

}  // namespace

TEST_F(ModesOnX, OneDisplayShowsThePairByTheKernels) {
  if (!have_x(false)) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(start_x(false));
  // View 640 x 480 (320 x 480 in 5 and 6): fs 16, texts at rows 24 and 456.
  const ModeCase cases[] = {
      // Red: grey of the left pixel, green and blue: grey of the right one.
      {1, 1, 3, kSolid, {{320, 240, 120, 57, 57}, {5, 5, 120, 57, 57}}},
      {1, 1, 3, kStriped, {{10, 0, 112, 88, 88}, {10, 1, 124, 118, 118}}},
      // Even rows left; rows 0 and 479 unfiltered; the others 1-2-1 within their eye.
      {2, 0, 3, kStriped,
       {{10, 0, 201, 100, 10}, {10, 1, 105, 61, 245}, {10, 2, 121, 160, 10}, {10, 479, 130, 61, 245}}},
      {2, 1, 3, kStriped,
       {{10, 0, 30, 61, 245}, {10, 1, 121, 160, 10}, {10, 2, 105, 61, 245}, {10, 479, 41, 220, 10}}},
      // A side-by-side picture.
      {2, 0, 4, kSolid, {{10, 0, 201, 100, 50}, {10, 1, 30, 61, 90}, {10, 479, 30, 61, 90}}},
      {3, 1, 3, kStriped, {{10, 0, 201, 100, 10}, {10, 1, 41, 220, 10}}},
      // Left at half height above, right below; rows 0, 239, 240, 479 unfiltered.
      {4, 1, 3, kStriped,
       {{10, 0, 201, 100, 10}, {10, 1, 121, 160, 10}, {10, 238, 121, 160, 10}, {10, 239, 201, 100, 10},
        {10, 240, 30, 61, 245}, {10, 241, 105, 61, 245}, {10, 479, 130, 61, 245}}},
      {5, 1, 3, kStriped, {{10, 0, 201, 100, 10}, {330, 0, 30, 61, 245}, {639, 0, 30, 61, 255 - 63}}},
      // The right picture reversed: screen column 320 + k shows its column 319 - k.
      {6, 1, 3, kStriped, {{10, 0, 201, 100, 10}, {330, 0, 30, 61, 202}, {639, 0, 30, 61, 255}}},
      {6, 1, 4, kStriped, {{10, 1, 41, 220, 10}, {330, 1, 130, 61, 202}, {639, 1, 130, 61, 255}}},
  };
  for (const ModeCase& c : cases) run_case(c);
}

TEST_F(ModesOnX, OddViewWidthMirrorsAroundTheMiddleColumn) {
  if (!have_x(false)) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(start_x(false, 642));
  // View 321 wide: the right picture's columns 0..159 and 161..320 change
  // places, its middle column 160 (screen column 481) stays.
  const ModeCase mirrored{6, 1, 3, kStriped,
                          {{321, 0, 30, 61, 255 - 64}, {481, 0, 30, 61, 255 - 160}, {641, 0, 30, 61, 255}}};
  run_case(mirrored);
}

TEST_F(ModesOnX, OddViewHeightKeepsTheBoundaryRows) {
  if (!have_x(false)) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(start_x(false, 640, 481));
  const ModeCase cases[] = {
      // Row 479: right rows 478..480 filtered; row 480 is even: left row 480, unfiltered.
      {2, 0, 3, kStriped, {{10, 479, 105, 61, 245}, {10, 480, 201, 100, 10}}},
      // Half 240: row 239 = left row 478, row 240 = right row 0, then the
      // right picture's odd rows, row 480 = right row 479.
      {4, 1, 3, kStriped,
       {{10, 239, 201, 100, 10}, {10, 240, 30, 61, 245}, {10, 241, 105, 61, 245}, {10, 480, 130, 61, 245}}},
  };
  for (const ModeCase& c : cases) run_case(c);
}

TEST_F(ModesOnX, MonoAndAnaglyphImagesOnOneDisplay) {
  if (!have_x(false)) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(start_x(false));
  const ModeCase cases[] = {
      // Mono images: both eyes see the one picture.
      {1, 1, 1, kStripedMono, {{10, 0, 112, 112, 112}, {10, 1, 124, 124, 124}}},
      {2, 1, 1, kStripedMono, {{10, 0, 201, 100, 10}, {10, 1, 121, 160, 10}, {10, 2, 121, 160, 10}}},
      {4, 1, 1, kStripedMono, {{10, 239, 201, 100, 10}, {10, 240, 201, 100, 10}}},
      {5, 1, 1, kStripedMono, {{10, 1, 41, 220, 10}, {330, 1, 41, 220, 10}}},
      // Finished anaglyphs are shown as they are.
      {1, 1, 2, kStripedMono, {{10, 0, 201, 100, 10}, {10, 1, 41, 220, 10}}},
  };
  for (const ModeCase& c : cases) run_case(c);
}

TEST_F(ModesOnX, TwoDisplaysShowTheLeftAndTheRightPicture) {
  if (!have_x(true)) GTEST_SKIP() << "no Xorg on this machine";
  ASSERT_TRUE(start_x(true));
  // The right display starts at x = 640.
  const ModeCase cases[] = {
      {7, 1, 3, kStriped, {{10, 0, 201, 100, 10}, {650, 0, 30, 61, 245}, {1279, 0, 30, 61, 255 - 127}}},
      // The right display reversed: its column k shows the right picture's 639 - k.
      {8, 1, 3, kStriped, {{10, 0, 201, 100, 10}, {650, 0, 30, 61, 138}, {1279, 0, 30, 61, 255}}},
      {7, 1, 1, kStripedMono, {{10, 0, 201, 100, 10}, {650, 0, 201, 100, 10}}},
  };
  for (const ModeCase& c : cases) run_case(c);
}

TEST_F(FrameOnX, CameraMpoOnTwoDisplays) {
  if (!have_x(true)) GTEST_SKIP() << "no Xorg on this machine";
  ASSERT_TRUE(start_x(true));
  const std::string mpo = pics + "/sugarshack.mpo";
  testsupport::write_file(mpo, testsupport::read_file(VELDRA_FIXTURES_DIR "/mpo/sugarshack.mpo"));
  // Its views are 640 x 480, the displays' size. What the loader makes of
  // image 1 goes to the left display, of image 2 to the right one (the
  // loader splits the file in the application data folder).
  setenv("APPDATA", app.c_str(), 1);
  SDL_Surface* left = nullptr;
  SDL_Surface* right = nullptr;
  LoadImageA(mpo.c_str(), mpo.c_str(), &left, &right, 640, 480, 0);
  SurfacePtr left_eye(left), right_eye(right);
  ASSERT_TRUE(left_eye && right_eye);
  long differ = 0, lit = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      differ += pixel(left, x, y) != pixel(right, x, y);
      lit += (pixel(left, x, y) & 0xFFFFFF) != 0;
    }
  ASSERT_GT(differ, 640 * 480 / 4) << "the two views differ";
  ASSERT_GT(lit, 640 * 480 / 2) << "the views are pictures, not black";
  // A plain JPEG decode of the file gives its first image: the left view.
  FIBITMAP* decoded = FreeImage_Load(FIF_JPEG, mpo.c_str(), 0);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(FreeImage_GetWidth(decoded), 640u);
  ASSERT_EQ(FreeImage_GetHeight(decoded), 480u);
  long unlike_image_1 = 0;
  for (int y = 0; y < 480; ++y) {
    const BYTE* row = FreeImage_GetScanLine(decoded, 479 - y);
    for (int x = 0; x < 640; ++x)
      unlike_image_1 += (pixel(left, x, y) & 0xFFFFFF) !=
                        rgb(row[3 * x + FI_RGBA_RED], row[3 * x + FI_RGBA_GREEN], row[3 * x + FI_RGBA_BLUE]);
  }
  FreeImage_Unload(decoded);
  ASSERT_EQ(unlike_image_1, 0) << "the left view is image 1";

  for (int mode : {7, 8}) {
    ASSERT_TRUE(launch(settings(mode_settings(mode, 0, 1)), title_of(mode))) << messages();
    Texts texts;
    texts.counter = "1/1";
    texts.rating = "0";
    EXPECT_EQ(shows(expected(mode, 1, false, left, right, texts)), "") << "DisplayMode " << mode;
    quit("DisplayMode " + std::to_string(mode));
  }
}

TEST_F(FrameOnX, KeysSwitchTheOverlays) {
  if (!have_x(false)) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(start_x(false));
  write_images(3, kStriped, 640, 480);
  // Rated 4 with MinRating 3: "4/3" in yellow; autoplay on: the counter in
  // yellow (a step, about a minute away, would show the one image again).
  ASSERT_EQ(
      testsupport::run({"exiftool", "-XMP:Rating=4", "-overwrite_original", "-q", pics + "/zl/a_zl.tif"})
          .status,
      0);
  SurfacePtr left = eye(kStriped.left, 640, 480), right = eye(kStriped.right, 640, 480);
  ASSERT_TRUE(
      launch(settings(mode_settings(1, 3, 1, "AutoPlay=59\nMinRating=3\nGhostBustUse=1\n")), "VeldraRating"))
      << messages();

  Texts t;
  t.counter = "1/1";
  t.counter_colour = kYellowText;
  t.rating = "4/3";
  t.rating_colour = kYellowText;
  struct Step {
    std::vector<std::string> keys;
    void (*change)(Texts&);
    const char* what;
  };
  const Step steps[] = {
      {{}, [](Texts&) {}, "the start"},
      {{"c"}, [](Texts& x) { x.counter.clear(); }, "c: counter off"},
      {{"r"}, [](Texts& x) { x.rating.clear(); }, "r: rating off"},
      {{"c", "r"}, [](Texts& x) { x.counter = "1/1", x.rating = "4/3"; }, "c, r: both on again"},
      {{"f"}, [](Texts& x) { x.name = "a_zl.tif"; }, "f: name on"},
      {{"t"}, [](Texts& x) { x.note = "sharp"; }, "t: the note"},
      {{"t"}, [](Texts& x) { x.note = "GhostBust = 0"; }, "t: the GhostBust level"},
      {{"t"}, [](Texts& x) { x.note.clear(); }, "t: no top-left text"},
      {{"p"}, [](Texts& x) { x.counter_colour = kWhiteText; }, "p: autoplay off, counter white"},
      {{"p"}, [](Texts& x) { x.counter_colour = kYellowText; }, "p: autoplay on, counter yellow"},
      {{"ctrl+0"}, [](Texts& x) { x.rating = "4", x.rating_colour = kWhiteText; }, "Ctrl+0: MinRating 0"},
      {{"f"}, [](Texts& x) { x.name.clear(); }, "f: name off"},
  };
  for (const Step& s : steps) {
    if (!s.keys.empty()) press(s.keys);
    s.change(t);
    EXPECT_EQ(shows(expected(1, 1, false, left.get(), right.get(), t)), "") << s.what;
  }
  // Keypad 7: the pair reloaded at level 7 and its level at the top left.
  press({"KP_7"});
  reduce_ghosts(left, right, 7);
  t.note = "GhostBust = 7";
  EXPECT_EQ(shows(expected(1, 1, false, left.get(), right.get(), t)), "") << "keypad 7";
  quit("overlay keys");
}

TEST_F(FrameOnX, GhostBustKeypad) {
  if (!have_x(false)) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(start_x(false));
  // Side by side (view 320 x 480), so each eye's pixels show as they are.
  struct Case {
    int use;
    int subfolder;
    Pair pair;
    std::string key;
    int level;         // -1: the pixels stay as loaded
    std::string text;  // at the top left afterwards
    std::vector<HandPixel> hand;
  };
  const Case cases[] = {
      // Level 5 on black and white: the left eye lifted 0 -> 12 then cancelled
      // to 0, the right one cancelled 255 -> 254.
      {1, 3, kBlackWhite, "KP_5", 5, "GhostBust = 5", {{10, 240, 0, 0, 0}, {330, 240, 254, 254, 254}}},
      {1, 3, kStriped, "KP_5", 5, "GhostBust = 5", {}},
      // A mono image has no second view to cancel: only the level is shown.
      {1, 1, kStripedMono, "KP_5", -1, "GhostBust = 5", {{10, 1, 41, 220, 10}, {330, 1, 41, 220, 10}}},
      {0, 3, kStriped, "KP_7", -1, "", {}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.pair.name) + ", GhostBustUse " + std::to_string(c.use) + ", " +
                             c.key;
    write_images(c.subfolder, c.pair, 320, 480);
    SurfacePtr left = eye(c.pair.left, 320, 480);
    SurfacePtr right = c.pair.right ? eye(c.pair.right, 320, 480) : nullptr;
    ASSERT_TRUE(launch(settings(mode_settings(5, c.subfolder, 1,
                                              "GhostBustUse=" + std::to_string(c.use) + "\n")),
                       "Veldra_Rating"))
        << what;
    Texts t;
    t.counter = "1/1";
    t.rating = "0";
    EXPECT_EQ(shows(expected(5, 1, false, left.get(), right.get(), t)), "") << what << ": level 0";

    press({c.key});
    if (c.use == 0) {
      // Nothing to wait for: the next key's change shows that it was taken.
      press({"c"});
      t.counter.clear();
    }
    if (c.level >= 0) reduce_ghosts(left, right, c.level);
    t.note = c.text;
    EXPECT_EQ(shows(expected(5, 1, false, left.get(), right.get(), t)), "") << what;
    expect_pixels(c.hand, what);
    quit(what);
  }
}
