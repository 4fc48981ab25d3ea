// The viewer under real X servers: what it reports about the displays,
// where its windows go, and what the display test screen shows (pictures
// taken of the screen while it runs).
#include <FreeImage.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "screen_shot.h"
#include "viewer_run.h"
#include "x_server.h"

namespace {

// The label as the viewer renders it, to compare with the picture.
class Label {
 public:
  Label(const char* text, int size) {
    if (TTF_WasInit() == 0) TTF_Init();
    TTF_Font* font = TTF_OpenFont(VELDRA_FONT_PATH, size);
    if (font) {
      surface_ = TTF_RenderText_Blended(font, text, SDL_Color{255, 255, 255, 255});
      TTF_CloseFont(font);
    }
  }
  ~Label() {
    if (surface_) SDL_FreeSurface(surface_);
  }
  Label(const Label&) = delete;
  Label& operator=(const Label&) = delete;
  bool ok() const { return surface_ != nullptr; }

  // The share of the label's pixels that differ from the picture when the
  // label is centred at (cx, cy), as it is or mirrored. A pixel counts as
  // ink where the label is mostly opaque and the picture mostly white.
  // With `slack` the best of the places up to that many pixels to either
  // side counts.
  double mismatch(const Shot& shot, int cx, int cy, bool mirrored, int slack = 0) const {
    double best = 1.0;
    for (int dx = -slack; dx <= slack; ++dx) {
      double m = mismatch_at(shot, cx + dx, cy, mirrored);
      if (m < best) best = m;
    }
    return best;
  }

 private:
  SDL_Surface* surface_ = nullptr;

  double mismatch_at(const Shot& shot, int cx, int cy, bool mirrored) const {
    const int w = surface_->w, h = surface_->h;
    const int left = cx - w / 2, top = cy - h / 2;
    int differ = 0, ink = 0;
    for (int y = 0; y < h; ++y) {
      const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) +
                                                          y * surface_->pitch);
      for (int x = 0; x < w; ++x) {
        const bool label_ink = (row[mirrored ? w - 1 - x : x] >> 24) > 180;
        int r = 0, g, b;
        const int sx = left + x, sy = top + y;
        if (sx >= 0 && sy >= 0 && sx < shot.width() && sy < shot.height()) shot.rgb(sx, sy, r, g, b);
        const bool shot_ink = r > 128;
        ink += label_ink;
        differ += label_ink != shot_ink;
      }
    }
    return ink ? static_cast<double>(differ) / ink : 1.0;
  }
};

// A picture whose every pixel differs from its neighbours, as 0xRRGGBB.
unsigned pattern(int x, int y, void* = nullptr) {
  return (static_cast<unsigned>((x * 7) ^ y) & 0xFF) << 16 | (static_cast<unsigned>(y * 3 + x) & 0xFF) << 8 |
         (static_cast<unsigned>(x * y) & 0xFF);
}

class ViewerOnX : public ViewerRun {
 protected:
  XServer server;

  void use(const XServer& x) { video = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + x.display}; }

  testsupport::RunResult x_tool(const std::vector<std::string>& argv, int timeout_s = 15) {
    return server.tool(argv, timeout_s);
  }

  Geometry geometry(const std::string& title) { return server.geometry(title); }

  // Starts the display test run, waits for the window `title`, takes the
  // picture, ends the screen with Esc and checks the run's end.
  std::string test_screen(const std::string& parameters, const std::string& title,
                          std::vector<Geometry>* windows = nullptr,
                          const std::vector<std::string>& titles = {}) {
    testsupport::write_file(ini, parameters);
    // The X libraries leave allocations LeakSanitizer would report.
    Background viewer({program(), ini}, environment({"ASAN_OPTIONS=detect_leaks=0"}), work);
    EXPECT_EQ(x_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string picture = root / ("shot" + std::to_string(++shots_) + ".png");
    EXPECT_EQ(x_tool({"import", "-window", "root", picture}).status, 0);
    if (windows)
      for (const std::string& t : titles) windows->push_back(geometry(t));
    const auto pressed = std::chrono::steady_clock::now();
    x_tool({"xdotool", "key", "Escape"});
    EXPECT_EQ(viewer.wait(15000), 0);
    // Esc ends the screen before its 4 seconds are up.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(3500));
    return picture;
  }

 private:
  int shots_ = 0;
};

}  // namespace

TEST_F(ViewerOnX, OneOddDisplaySideBySideMirrored) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(server.start_xvfb("1921x1080"));
  use(server);
  touch(pics + "/a.jpg");

  std::vector<Geometry> windows;
  const std::string picture =
      test_screen(settings("DisplayMode=6\n", 2), "Veldra_Rating", &windows, {"Veldra_Rating"});
  const std::string m = messages();
  EXPECT_EQ(m.rfind("1 Display(s) detected:\n  Display #1: x =    0, y =    0, w = 1921, h = 1080\n", 0), 0u)
      << m;
  EXPECT_NE(m.find("\nThe selected directory contains 1 images.\n"), std::string::npos) << m;
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].x, 0);
  EXPECT_EQ(windows[0].y, 0);

  Shot shot(picture);
  ASSERT_TRUE(shot.ok());
  EXPECT_TRUE(shot.blue(3, 3));
  EXPECT_TRUE(shot.blue(1900, 1070));
  EXPECT_TRUE(shot.blue(960, 540));
  // The view is 960 wide (the odd column is lost): labels at 480 and 1440.
  Label left("Display 1 (left)", 1080 / 15), right("(right mirrored)", 1080 / 15);
  ASSERT_TRUE(left.ok() && right.ok());
  EXPECT_LT(left.mismatch(shot, 480, 540, false), 0.05);
  // The desktop-sized window is one column wider than the picture, which
  // the renderer stretches over it: the right label may sit one pixel on.
  EXPECT_LT(right.mismatch(shot, 1440, 540, true, 1), 0.05);
  EXPECT_GT(right.mismatch(shot, 1440, 540, false, 1), 0.2) << "the right label is not mirrored";
}

TEST_F(ViewerOnX, SeveralDisplays) {
  if (!on_path("Xorg")) GTEST_SKIP() << "no Xorg on this machine";
  ASSERT_TRUE(server.start_multi({"1024x768", "1024x768", "800x600", "640x480", "1280x1024"}));
  use(server);
  const std::vector<std::string> no_leak_check{"ASAN_OPTIONS=detect_leaks=0"};

  // Five displays: all counted, only the first four read and reported.
  testsupport::RunResult r = start(settings("", 1), no_leak_check);
  EXPECT_EQ(r.status, 1);  // the image folder is empty
  EXPECT_EQ(messages(),
            "5 Display(s) detected:\n"
            "  Display #1: x =    0, y =    0, w = 1024, h =  768\n"
            "  Display #2: x = 1024, y =    0, w = 1024, h =  768\n"
            "  Display #3: x = 2048, y =    0, w =  800, h =  600\n"
            "  Display #4: x = 2848, y =    0, w =  640, h =  480\n"
            "\nThe directory: \"" + pics + "/\" contains no images!\n");

  // Two windows on displays of different sizes are refused.
  r = start(settings("DisplayMode=7\nDisplay_A=1\nDisplay_B=3\n"), no_leak_check);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(), "Error: Displays #1 and #2 have unequal resolution!\n");

  touch(pics + "/a.jpg");
  // DisplayMode 8: the left label on display 1, the right one mirrored on display 2.
  std::vector<Geometry> windows;
  std::string picture = test_screen(settings("DisplayMode=8\nDisplay_A=1\nDisplay_B=2\n", 2),
                                    "VeldraRating_R", &windows, {"VeldraRating_L", "VeldraRating_R"});
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].x, 0);
  EXPECT_EQ(windows[0].w, 1024);
  EXPECT_EQ(windows[0].h, 768);
  EXPECT_EQ(windows[1].x, 1024);
  EXPECT_EQ(windows[1].w, 1024);
  EXPECT_EQ(windows[1].h, 768);
  {
    Shot shot(picture);
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(shot.blue(5, 5));
    EXPECT_TRUE(shot.blue(1030, 760));
    EXPECT_FALSE(shot.blue(2100, 10)) << "display 3 shows no window";
    Label left("Display 1 (left)", 768 / 15), right("Display 2 (right mirrored)", 768 / 15);
    ASSERT_TRUE(left.ok() && right.ok());
    EXPECT_LT(left.mismatch(shot, 512, 384, false), 0.05);
    EXPECT_LT(right.mismatch(shot, 1024 + 512, 384, true), 0.05);
    EXPECT_GT(right.mismatch(shot, 1024 + 512, 384, false), 0.2) << "the right label is not mirrored";
  }

  // DisplayMode 1 on display 2: one window there, its label centred.
  windows.clear();
  picture = test_screen(settings("DisplayMode=1\nDisplay_A=2\n", 2), "Veldra#Rating", &windows,
                        {"Veldra#Rating"});
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].x, 1024);
  EXPECT_EQ(windows[0].y, 0);
  EXPECT_EQ(windows[0].w, 1024);
  EXPECT_EQ(windows[0].h, 768);
  {
    Shot shot(picture);
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(shot.blue(1030, 5));
    EXPECT_FALSE(shot.blue(5, 5)) << "display 1 shows no window";
    Label label("Display 2 (Anaglyph)", 768 / 15);
    ASSERT_TRUE(label.ok());
    EXPECT_LT(label.mismatch(shot, 1024 + 512, 384, false), 0.05);
  }
}

namespace {

// What a start that failed left in `tmpdir` beyond what its message names
// (the log of a server that failed, alone in its folder); "" when nothing.
std::string left_beyond_message(const std::string& tmpdir, const std::string& err) {
  const std::vector<std::string> left = testsupport::names_in(tmpdir);
  const std::size_t at = err.find("(log: ");
  if (at == std::string::npos) return left.empty() ? "" : testing::PrintToString(left);
  const std::string log = err.substr(at + 6, err.find(')', at) - at - 6);
  if (left.size() != 1 || tmpdir + "/" + left[0] + "/xorg.log" != log) return testing::PrintToString(left);
  const std::vector<std::string> inside = testsupport::names_in(tmpdir + "/" + left[0]);
  if (inside != std::vector<std::string>{"xorg.log"})
    return left[0] + ": " + testing::PrintToString(inside);
  return "";
}

// A display another server holds: Xvfb (the tool's server ends on the
// socket, its log begun) or a server of the tool itself (it ends on the
// lock, before any log).
struct Holder {
  const char* name;
  const char* program;
  bool (*start)(XServer&);
};

class MultiDisplayToolRefused : public ::testing::TestWithParam<Holder> {};

struct Signal {
  const char* name;
  int number;
};

class MultiDisplayToolStopped : public ::testing::TestWithParam<Signal> {};

}  // namespace

// The multi-display tool keeps its server's configuration and log in TMPDIR
// only until the server runs; a server that fails to start leaves its log,
// and the message names it.
TEST(MultiDisplayTool, LeavesNothingInTmpdirButTheLogOfAServerThatFailed) {
  if (!on_path("Xorg")) GTEST_SKIP() << "no Xorg on this machine";
  testsupport::TempDir tmp("tmpdir");
  const std::vector<std::string> env{"TMPDIR=" + tmp.path()};
  {
    XServer server;
    ASSERT_TRUE(server.start_multi({"640x480", "640x480"}, env));
    EXPECT_EQ(testsupport::names_in(tmp.path()), std::vector<std::string>{}) << "while the server runs";
  }
  EXPECT_EQ(testsupport::names_in(tmp.path()), std::vector<std::string>{}) << "after it ended";

  // A screen beyond the dummy card's memory: the server does not start.
  const std::string display = ":" + std::to_string(free_display());
  testsupport::RunResult r = testsupport::run(
      {"bash", VELDRA_MULTI_DISPLAY, display, "8192x8192", "8192x8192", "8192x8192"}, env, "", "", 30);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> left = testsupport::names_in(tmp.path());
  ASSERT_EQ(left.size(), 1u);
  const std::string log = tmp / (left[0] + "/xorg.log");
  EXPECT_NE(r.err.find("did not start (log: " + log + ")"), std::string::npos) << r.err;
  EXPECT_NE(testsupport::read_file(log).find("exceeds video memory"), std::string::npos);
  EXPECT_EQ(left_beyond_message(tmp.path(), r.err), "");
}

// A refused start leaves nothing that would outlast a retry on another
// display number.
TEST_P(MultiDisplayToolRefused, LeavesNothingButWhatItsMessageNames) {
  for (const char* tool : {"Xorg", GetParam().program})
    if (!on_path(tool)) GTEST_SKIP() << "no " << tool << " on this machine";
  XServer holder;
  ASSERT_TRUE(GetParam().start(holder));
  testsupport::TempDir tmp("tmpdir");
  testsupport::RunResult r = testsupport::run({"bash", VELDRA_MULTI_DISPLAY, holder.display, "640x480"},
                                              {"TMPDIR=" + tmp.path()}, "", "", 30);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("display " + holder.display + " is taken by another X server"), std::string::npos)
      << r.err;
  EXPECT_EQ(left_beyond_message(tmp.path(), r.err), "") << r.err;
  EXPECT_EQ(holder.tool({"xdpyinfo"}).status, 0) << "the holder goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Holders, MultiDisplayToolRefused,
    ::testing::Values(Holder{"Xvfb", "Xvfb", [](XServer& x) { return x.start_xvfb("640x480"); }},
                      Holder{"ItsOwnServer", "Xorg", [](XServer& x) { return x.start_multi({"640x480"}); }}),
    [](const ::testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

// A display whose server is still starting: its lock stands (here one the
// test makes, naming the test's own process) and nothing answers yet. The
// tool's server ends on the lock; that start too is refused and leaves
// nothing.
TEST(MultiDisplayTool, RefusedBesideAServerStillStartingLeavesNothing) {
  if (!on_path("Xorg")) GTEST_SKIP() << "no Xorg on this machine";
  struct Lock {
    std::string path;
    ~Lock() {
      if (!path.empty()) unlink(path.c_str());
    }
  } lock;
  std::string display;
  for (int attempt = 0; attempt < 5 && lock.path.empty(); ++attempt) {
    display = ":" + std::to_string(free_display(attempt));
    const std::string path = "/tmp/.X" + display.substr(1) + "-lock";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) continue;
    lock.path = path;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
    const bool written = write(fd, text, static_cast<std::size_t>(n)) == n;
    close(fd);
    ASSERT_TRUE(written);
  }
  ASSERT_FALSE(lock.path.empty());
  testsupport::TempDir tmp("tmpdir");
  testsupport::RunResult r = testsupport::run({"bash", VELDRA_MULTI_DISPLAY, display, "640x480"},
                                              {"TMPDIR=" + tmp.path()}, "", "", 30);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("display " + display + " is taken by another X server"), std::string::npos) << r.err;
  EXPECT_EQ(left_beyond_message(tmp.path(), r.err), "") << r.err;
}

// A signal while the tool starts ends the tool, its server and its folder.
// An xrandr of the test's holds the tool at its first call, the server up,
// until the signal is sent; the tool takes it when that xrandr returns.
TEST_P(MultiDisplayToolStopped, EndsItsServerAndLeavesNothing) {
  if (!on_path("Xorg")) GTEST_SKIP() << "no Xorg on this machine";
  const int sig = GetParam().number;
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (now.sa_handler == SIG_IGN) GTEST_SKIP() << "the signal is ignored here, and so by the tool";
  testsupport::TempDir tmp("tmpdir"), hooks("hooks");
  const std::string reached = hooks / "reached", go = hooks / "go";
  testsupport::write_file(hooks / "xrandr",
                          "#!/bin/bash\n: > '" + reached + "'\n"
                          "for _ in $(seq 1200); do [ -e '" + go + "' ] && break; sleep 0.05; done\n");
  chmod((hooks / "xrandr").c_str(), 0755);
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env{"TMPDIR=" + tmp.path(),
                                     "PATH=" + hooks.path() + ":" + (path ? path : "")};

  std::unique_ptr<Background> tool;
  // However the test ends, the tool goes on and is stopped (it ends its
  // server), and a server seen to outlive it is ended.
  struct Cleanup {
    const std::string& go;
    std::unique_ptr<Background>& tool;
    pid_t server = -1;
    ~Cleanup() {
      testsupport::write_file(go, "");
      if (tool && tool->running()) {
        kill(tool->pid, SIGTERM);
        tool->wait(30000);
      }
      if (server > 0 && kill(server, 0) == 0) kill(server, SIGKILL);
    }
  } cleanup{go, tool};

  // Another test may take the display number first: the tool ends, and
  // another number is tried.
  std::string display;
  for (int attempt = 0; attempt < 5 && !testsupport::file_exists(reached); ++attempt) {
    display = std::to_string(free_display(attempt));
    tool.reset(new Background({"bash", VELDRA_MULTI_DISPLAY, ":" + display, "640x480"}, env, ""));
    for (int i = 0; i < 1200 && tool->running() && !testsupport::file_exists(reached); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (tool->running()) break;
  }
  ASSERT_TRUE(testsupport::file_exists(reached));
  // The server's lock names it.
  cleanup.server = std::atoi(testsupport::read_file("/tmp/.X" + display + "-lock").c_str());
  ASSERT_GT(cleanup.server, 0);
  ASSERT_EQ(kill(cleanup.server, 0), 0);

  ASSERT_EQ(kill(tool->pid, sig), 0);
  testsupport::write_file(go, "");
  EXPECT_EQ(tool->wait(30000), 128 + sig);
  // The tool has waited for its server: it is gone, not just ending.
  const bool gone = kill(cleanup.server, 0) != 0;
  EXPECT_TRUE(gone) << "the X server still runs";
  if (gone) cleanup.server = -1;
  EXPECT_EQ(testsupport::names_in(tmp.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MultiDisplayToolStopped,
    ::testing::Values(Signal{"TERM", SIGTERM}, Signal{"INT", SIGINT}, Signal{"HUP", SIGHUP}),
    [](const ::testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

// The demo in the two-display modes, without a DISPLAY: it runs the viewer
// on the multi-display tool's server and leaves in TMPDIR only the folder
// of its shoot, which it names.
class DemoOnTwoDisplays : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoOnTwoDisplays, LeavesOnlyItsShootInTmpdir) {
  for (const char* tool : {"Xorg", "xdotool", "import", "convert", "exiftool"})
    if (!on_path(tool)) GTEST_SKIP() << "no " << tool << " on this machine";
  testsupport::TempDir tmp("tmpdir");
  testsupport::RunResult r = testsupport::run(
      {"bash", std::string(VELDRA_SOURCE_DIR) + "/scripts/demo", GetParam()},
      {"TMPDIR=" + tmp.path(), "DISPLAY=", std::string("VELDRA_BUILD=") + VELDRA_BINARY_DIR,
       "ASAN_OPTIONS=detect_leaks=0"},
      "", "", 50);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> left = testsupport::names_in(tmp.path());
  ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);
  EXPECT_EQ(left[0].rfind("veldra-demo.", 0), 0u) << left[0];
  EXPECT_NE(r.out.find("Everything is in " + tmp / left[0]), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, DemoOnTwoDisplays, ::testing::Values("7", "8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string("DisplayMode") + info.param;
                         });

// What the window shows is the composed frame, pixel for pixel: a picture of
// the view's size in Mono reaches the screen unchanged outside the texts.
TEST_F(ViewerOnX, TheScreenShowsTheFramePixelForPixel) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_TRUE(server.start_xvfb("640x480"));
  use(server);
  ASSERT_TRUE(testsupport::write_image(pics + "/a.tif", 640, 480, pattern));
  testsupport::write_file(ini, settings("DisplayMode=3\n"));
  const std::string log = root / "loads.txt";
  Background viewer({program(), ini},
                    environment({"VELDRA_RATING_PASSES=", "VELDRA_LOAD_LOG=" + log,
                                 "ASAN_OPTIONS=detect_leaks=0"}),
                    work);
  // The preload follows the first frame's present.
  for (int i = 0; i < 300 && testsupport::read_file(log).find("preload") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(testsupport::read_file(log).find("preload 1"), std::string::npos);
  const std::string picture = root / "frame.png";
  ASSERT_EQ(x_tool({"import", "-window", "root", picture}).status, 0);
  x_tool({"xdotool", "key", "Escape"});
  EXPECT_EQ(viewer.wait(15000), 0);

  Shot shot(picture);
  ASSERT_TRUE(shot.ok());
  ASSERT_EQ(shot.width(), 640);
  // The counter and rating texts stand from y = h - 1.5 fs = 456 down.
  int differ = 0;
  for (int y = 0; y < 450; ++y)
    for (int x = 0; x < 640; ++x) {
      int r, g, b;
      shot.rgb(x, y, r, g, b);
      const unsigned want = pattern(x, y);
      differ += static_cast<unsigned>(r << 16 | g << 8 | b) != want;
    }
  EXPECT_EQ(differ, 0);
}

// The texts leave pixels in the frame that are not opaque: the box and the
// letter edges of the shaded name text, the edges of the blended counter.
// The window shows them as SDL's software renderer shows such a frame
// copied blended over its black clear; the expected screen is made here
// that way, from the same picture and texts.
TEST_F(ViewerOnX, TheTextsShowAsBlendedOverBlack) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "no Xvfb on this machine";
  const int w = 640, h = 480, fs = h / 30, a = (3 * fs) / 2;
  ASSERT_TRUE(server.start_xvfb("640x480"));
  use(server);
  ASSERT_TRUE(testsupport::write_image(pics + "/a.tif", w, h, pattern));
  testsupport::write_file(ini, settings("DisplayMode=3\n"));
  Background viewer({program(), ini}, environment({"VELDRA_RATING_PASSES=", "ASAN_OPTIONS=detect_leaks=0"}),
                    work);
  ASSERT_NE(server.focus_window("VeldraRating"), "");
  // The name text on, the rating text off: the counter "1/1" stays.
  ASSERT_TRUE(server.press({"f", "r"}));

  // The frame as the viewer composes it: the picture, then the counter
  // blended onto it and the shaded name text put on it.
  if (TTF_WasInit() == 0) TTF_Init();
  TTF_Font* font = TTF_OpenFont(VELDRA_FONT_PATH, fs);
  ASSERT_NE(font, nullptr);
  SDL_Surface* frame = SDL_CreateRGBSurface(0, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  ASSERT_NE(frame, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      static_cast<Uint32*>(frame->pixels)[y * frame->pitch / 4 + x] = 0xFF000000u | pattern(x, y);
  SDL_Surface* counter = TTF_RenderText_Blended(font, "1/1", SDL_Color{255, 255, 255, 255});
  SDL_Surface* name = TTF_RenderText_Shaded(font, "a.tif", SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 0});
  TTF_CloseFont(font);
  ASSERT_TRUE(counter && name);
  SDL_Rect counter_place{fs, h - a, 0, 0}, name_place{w - fs - name->w, a, 0, 0};
  SDL_UpperBlit(counter, nullptr, frame, &counter_place);
  SDL_UpperBlit(name, nullptr, frame, &name_place);
  SDL_FreeSurface(counter);
  SDL_FreeSurface(name);
  // ... and shown through a software renderer onto a screen of Xvfb's format.
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  ASSERT_NE(screen, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  ASSERT_NE(renderer, nullptr);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, frame);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(frame);

  // Pictures of the screen until the keys have shown (a few passes).
  int differ = -1;
  for (int attempt = 0; attempt < 20 && differ != 0; ++attempt) {
    const std::string picture = root / "texts.png";
    ASSERT_EQ(x_tool({"import", "-window", "root", picture}).status, 0);
    Shot shot(picture);
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.width(), w);
    differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int r, g, b;
        shot.rgb(x, y, r, g, b);
        const Uint32 want = static_cast<const Uint32*>(screen->pixels)[y * screen->pitch / 4 + x] & 0xFFFFFF;
        differ += static_cast<Uint32>(r << 16 | g << 8 | b) != want;
      }
  }
  SDL_FreeSurface(screen);
  x_tool({"xdotool", "key", "Escape"});
  EXPECT_EQ(viewer.wait(15000), 0);
  EXPECT_EQ(differ, 0);
}
