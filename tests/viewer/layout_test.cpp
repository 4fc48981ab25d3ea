// Window sizes and the view size per DisplayMode, the label mirror, and the
// completion of PathofImages.
#include <gtest/gtest.h>

#include <string>

#include "viewer/displays.h"
#include "viewer/settings.h"

namespace {

// One expected window_layout result per DisplayMode: a and b are the two display rectangles passed
// in, and second and the surface2 sizes are checked only when two is true.
struct LayoutCase {
  int mode;
  SDL_Rect a, b;
  bool two;
  SDL_Rect first, second;
  int surface1_w, surface1_h, surface2_w, surface2_h;
  int view_w, view_h;
  const char* title1;
};

}  // namespace

TEST(WindowLayout, PerDisplayMode) {
  // odd is one pixel wider than a, and mode 6 expects the first window 1920 wide from it, so a
  // display's width is not always taken as it comes.
  const SDL_Rect a{1920, 0, 1920, 1080}, odd{0, 0, 1921, 1080}, b{3840, 0, 1920, 1080};
  // Modes 5 and 6 expect a view half the surface width (960 of 1920); modes 7 and 8 expect two
  // windows, and mode 8 puts both on display a.
  const LayoutCase cases[] = {
      {1, a, b, false, a, {}, 1920, 1080, 0, 0, 1920, 1080, "VeldraRating"},
      {2, a, b, false, a, {}, 1920, 1080, 0, 0, 1920, 1080, "VeldraRating"},
      {3, a, b, false, a, {}, 1920, 1080, 0, 0, 1920, 1080, "VeldraRating"},
      {4, a, b, false, a, {}, 1920, 1080, 0, 0, 1920, 1080, "VeldraRating"},
      {5, a, b, false, a, {}, 1920, 1080, 0, 0, 960, 1080, "Veldra_Rating"},
      {6, odd, b, false, {0, 0, 1920, 1080}, {}, 1920, 1080, 0, 0, 960, 1080, "Veldra_Rating"},
      {7, a, b, true, a, b, 1920, 1080, 1920, 1080, 1920, 1080, "VeldraRating_L"},
      {8, a, a, true, a, a, 1920, 1080, 1920, 1080, 1920, 1080, "VeldraRating_L"},
  };
  for (const LayoutCase& c : cases) {
    ViewerSettings s;
    s.DisplayMode = c.mode;
    // At VerboseMode 1 the expected titles carry no test-run mark; the next test ties that mark to
    // VerboseMode 2.
    s.VerboseMode = 1;
    WindowLayout l = window_layout(s, c.a, c.b);
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(l.two_windows, c.two);
    EXPECT_EQ(l.first.x, c.first.x);
    EXPECT_EQ(l.first.y, c.first.y);
    EXPECT_EQ(l.first.w, c.first.w);
    EXPECT_EQ(l.first.h, c.first.h);
    EXPECT_EQ(l.first_surface_w, c.surface1_w);
    EXPECT_EQ(l.first_surface_h, c.surface1_h);
    EXPECT_EQ(l.view_width, c.view_w);
    EXPECT_EQ(l.view_height, c.view_h);
    EXPECT_STREQ(l.first_title, c.title1);
    // With two windows the first one is expected to start hidden, and the second title ends in _R
    // to match _L on the first.
    if (c.two) {
      EXPECT_EQ(l.second.x, c.second.x);
      EXPECT_EQ(l.second.w, c.second.w);
      EXPECT_EQ(l.second_surface_w, c.surface2_w);
      EXPECT_EQ(l.second_surface_h, c.surface2_h);
      EXPECT_STREQ(l.second_title, "VeldraRating_R");
      EXPECT_EQ(l.first_flags & SDL_WINDOW_HIDDEN, SDL_WINDOW_HIDDEN);
    }
  }
}

TEST(WindowLayout, TitleMarksTheTestRunInModesOneToFour) {
  const SDL_Rect a{0, 0, 800, 600};
  for (int mode = 1; mode <= 4; ++mode) {
    ViewerSettings s;
    s.DisplayMode = mode;
    s.VerboseMode = 2;
    EXPECT_STREQ(window_layout(s, a, a).first_title, "Veldra#Rating");
    s.VerboseMode = 0;
    EXPECT_STREQ(window_layout(s, a, a).first_title, "VeldraRating");
  }
  // Mode 5 keeps its own title even at VerboseMode 2, so the mark is tied to modes one to four.
  ViewerSettings s;
  s.DisplayMode = 5;
  s.VerboseMode = 2;
  EXPECT_STREQ(window_layout(s, a, a).first_title, "Veldra_Rating");
}

TEST(MirrorRows, ReversesEachRow) {
  for (int w : {1, 2, 5}) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    // Each pixel gets y*100+x, so every value in a row is distinct; widths 1, 2 and 5 cover a
    // single pixel, an even row and an odd row whose middle pixel stays put. pitch is in bytes,
    // hence the division by 4 for 32-bit pixels.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x)
        static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = static_cast<Uint32>(y * 100 + x);
    mirror_rows(s);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x],
                  static_cast<Uint32>(y * 100 + (w - 1 - x)))
            << w << " " << x << " " << y;
    SDL_FreeSurface(s);
  }
}

TEST(PathofImages, GetsItsSlashButIsNeverCut) {
  std::string p = "/pics";
  EXPECT_TRUE(complete_pathofimages(p));
  EXPECT_EQ(p, "/pics/");
  EXPECT_TRUE(complete_pathofimages(p));
  EXPECT_EQ(p, "/pics/");
  p = "";
  EXPECT_TRUE(complete_pathofimages(p));
  EXPECT_EQ(p, "");
  // 254 characters plus the added slash make 255, the longest accepted.
  p = std::string(254, 'a');
  EXPECT_TRUE(complete_pathofimages(p));
  EXPECT_EQ(p.size(), 255u);
  // 255 characters would grow to 256 with the slash, so the call fails and leaves the string
  // untouched.
  p = std::string(255, 'a');
  EXPECT_FALSE(complete_pathofimages(p));
  EXPECT_EQ(p, std::string(255, 'a'));
}

TEST(WindowLayout, FlagsPerDisplayMode) {
  const SDL_Rect a{0, 0, 800, 600}, b{800, 0, 800, 600};
  const Uint32 plain = SDL_WINDOW_BORDERLESS | SDL_WINDOW_MAXIMIZED;
  const Uint32 hidden = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  const struct {
    int mode;
    Uint32 first, second;
  } cases[] = {{1, plain, 0}, {2, plain, 0}, {3, plain, 0}, {4, plain, 0},
               {5, SDL_WINDOW_FULLSCREEN_DESKTOP, 0}, {6, SDL_WINDOW_FULLSCREEN_DESKTOP, 0},
               {7, hidden, hidden}, {8, hidden, hidden}};
  for (const auto& c : cases) {
    ViewerSettings s;
    s.DisplayMode = c.mode;
    WindowLayout l = window_layout(s, a, b);
    EXPECT_EQ(l.first_flags, c.first) << c.mode;
    // The second window is expected on display b's row and height.
    if (l.two_windows) {
      EXPECT_EQ(l.second_flags, c.second) << c.mode;
      EXPECT_EQ(l.second.y, b.y) << c.mode;
      EXPECT_EQ(l.second.h, b.h) << c.mode;
    }
  }
}
