// The note dialog run as the viewer runs it: its arguments, and under Xvfb
// the window's place, typing, and the answer file on every way out; then
// started by the viewer itself with key n.
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screen_shot.h"
#include "viewer_run.h"
#include "x_close.h"
#include "x_server.h"

namespace {

class NoticeRun : public ::testing::Test {
 protected:
  testsupport::TempDir root{"notice"};
  std::string app = root / "app";  // APPDATA
  std::string answer_file = root / "app/Veldra Rating/rating_notice.txt";
  std::vector<std::string> video{"SDL_VIDEODRIVER=x11", "DISPLAY=:" + std::to_string(free_display())};

  void SetUp() override { testsupport::make_dirs(app + "/Veldra Rating"); }

  static std::string program() { return testsupport::built("viewer/rating_notice"); }

  std::vector<std::string> environment() const {
    std::vector<std::string> env{"APPDATA=" + app, "XDG_CONFIG_HOME="};
    env.insert(env.end(), video.begin(), video.end());
    return env;
  }

  testsupport::RunResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, environment(), "", "", 30);
  }
};

TEST_F(NoticeRun, ArgumentsNotUnderstoodGiveUsageAndNoAnswer) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.jpg", "sharp", "10", "20"},
      {"a.jpg", "sharp", "10", "20", "1", "extra"},
      {"a.jpg", "sharp", "ten", "20", "1"},
      {"a.jpg", "sharp", "10", "20px", "1"},
      {"a.jpg", "sharp", "10", "99999999999", "1"},
  };
  for (const std::vector<std::string>& args : cases) {
    testsupport::RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.err.rfind("usage: rating_notice <file name> <note> <X> <Y> 1\n", 0), 0u) << r.err;
    EXPECT_FALSE(testsupport::file_exists(answer_file));
  }
}

TEST_F(NoticeRun, MissingApplicationDataFolderEndsWithoutAnswer) {
  app = root / "elsewhere";
  testsupport::RunResult r = run({"a.jpg", "sharp", "-1", "-1", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"" + app + "/Veldra Rating\" does not exist"), std::string::npos) << r.err;
  EXPECT_FALSE(testsupport::file_exists(answer_file));
  EXPECT_FALSE(testsupport::file_exists(app));
}

TEST_F(NoticeRun, NoWindowStillAnswersWithTheGivenNote) {
  // No X server on that display: the viewer must not be left without an answer.
  testsupport::write_file(answer_file, "an answer left by an earlier run\n");
  testsupport::RunResult r = run({"a.jpg", "sharp focus", "-1", "-1", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rating_notice: SDL_Init failed"), std::string::npos) << r.err;
  EXPECT_EQ(testsupport::read_file(answer_file), "sharp focus\n");
}

TEST_F(NoticeRun, AnswerFileThatCannotBeWrittenIsReported) {
  // A folder in the answer file's place.
  testsupport::make_dirs(answer_file);
  testsupport::RunResult r = run({"a.jpg", "sharp", "-1", "-1", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rating_notice: cannot write \"" + answer_file + "\""), std::string::npos)
      << r.err;
}

class NoticeOnX : public NoticeRun {
 protected:
  XServer server;

  void SetUp() override {
    NoticeRun::SetUp();
    if (!on_path("Xvfb")) GTEST_SKIP() << "no Xvfb on this machine";
    ASSERT_TRUE(server.start_xvfb("1024x768"));
    // The X libraries leave allocations LeakSanitizer would report.
    video = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display, "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::string wait_window() { return server.focus_window("Note"); }
  void keys(const std::vector<std::string>& names) { EXPECT_TRUE(server.press(names)); }
  void type(const std::string& text) { EXPECT_EQ(server.tool({"xdotool", "type", text}).status, 0); }

  std::string answer() const { return testsupport::read_file(answer_file); }

  // Below this fit a text counts as seen.
  static constexpr double kSeen = 0.02;
  std::string picture = root / "dialog.png";

  // Takes pictures of the window until every text is seen in one (the first
  // frame may follow the window by a moment); returns their fits in the last
  // picture, which stays in `picture`.
  std::vector<double> look_for(const std::string& window, const std::vector<std::string>& texts) {
    std::vector<double> fits(texts.size(), 1.0);
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (server.tool({"import", "-window", window, picture}).status != 0) break;
      Shot shot(picture);
      if (!shot.ok()) break;
      for (std::size_t i = 0; i < texts.size(); ++i) fits[i] = best_fit(shot, texts[i]);
      if (*std::max_element(fits.begin(), fits.end()) < kSeen) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fits;
  }

  // How badly Latin-1 text, rendered as the dialog renders it (dark on
  // light), fits the picture where it fits best: the share of the pixels of
  // the text's box that differ from it. 1 when it cannot be rendered.
  static double best_fit(const Shot& shot, const std::string& latin1) {
    if (TTF_WasInit() == 0) TTF_Init();
    TTF_Font* font = TTF_OpenFont(VELDRA_FONT_PATH, 15);
    if (!font) return 1.0;
    SDL_Surface* text = TTF_RenderText_Blended(font, latin1.c_str(), SDL_Color{0, 0, 0, 255});
    TTF_CloseFont(font);
    if (!text) return 1.0;
    // Clearly inked or clearly blank pixels of the text; edges are left out.
    std::vector<std::pair<int, int>> ink, blank;
    for (int y = 0; y < text->h; ++y) {
      const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(text->pixels) +
                                                          y * text->pitch);
      for (int x = 0; x < text->w; ++x) {
        const Uint32 alpha = row[x] >> 24;
        if (alpha > 180) ink.emplace_back(x, y);
        else if (alpha < 40) blank.emplace_back(x, y);
      }
    }
    const int w = text->w, h = text->h;
    SDL_FreeSurface(text);
    if (ink.empty()) return 1.0;
    std::vector<int> dark(static_cast<std::size_t>(shot.width()) * shot.height());
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        int r, g, b;
        shot.rgb(x, y, r, g, b);
        dark[static_cast<std::size_t>(y) * shot.width() + x] = r < 128;
      }
    const std::size_t all = ink.size() + blank.size();
    double best = 1.0;
    for (int top = 0; top + h <= shot.height(); ++top)
      for (int left = 0; left + w <= shot.width(); ++left) {
        std::size_t differ = 0;
        const int* at = &dark[static_cast<std::size_t>(top) * shot.width() + left];
        for (const auto& p : ink) differ += !at[p.second * shot.width() + p.first];
        for (const auto& p : blank) differ += at[p.second * shot.width() + p.first];
        best = std::min(best, static_cast<double>(differ) / all);
      }
    return best;
  }
};

TEST_F(NoticeOnX, EnterSavesTheEditedNote) {
  Background dialog({program(), "a.jpg", "sharp", "100", "50", "1"}, environment(), "");
  ASSERT_NE(wait_window(), "");
  const Geometry g = server.geometry("Note");
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, 50);
  EXPECT_EQ(g.w, 280);
  EXPECT_EQ(g.h, 175);
  keys({"BackSpace", "BackSpace"});
  // ASCII only: xdotool types other letters through a key it maps for an
  // instant, and the dialog may look the key up after the mapping is gone.
  // The conversion of typed text has its own tests.
  type(" day 5");
  keys({"Return"});
  EXPECT_EQ(dialog.wait(10000), 0);
  EXPECT_EQ(answer(), "sha day 5\n");
}

TEST_F(NoticeOnX, ShowsTheNameTheNoteAndTheKeys) {
  const std::string name = "caf\xE9 au lait.jpg", note = "soft \xE9t\xE9";
  Background dialog({program(), name, note, "10", "10", "1"}, environment(), "");
  const std::string window = wait_window();
  ASSERT_NE(window, "");
  const std::vector<std::string> texts{name, note, "Enter = save, Esc = cancel"};
  const std::vector<double> fits = look_for(window, texts);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_LT(fits[i], kSeen) << texts[i];
  Shot shot(picture);
  ASSERT_TRUE(shot.ok());
  EXPECT_GT(best_fit(shot, "cafe au lait.jpg"), fits[0]) << "the fit tells an accent apart";
  keys({"Escape"});
  EXPECT_EQ(dialog.wait(10000), 0);
}

TEST_F(NoticeOnX, LongNameAndNoteAreShownCut) {
  const std::string name = "START_" + std::string(90, 'm') + "_END.jpg";
  const std::string note = std::string(245, 'n') + "END OF 255" + " past it";
  Background dialog({program(), name, note, "10", "10", "1"}, environment(), "");
  const std::string window = wait_window();
  ASSERT_NE(window, "");
  // The name's start with "..." after it; the end of the note's first 255
  // characters, where the caret is, but nothing after them.
  const std::vector<std::string> texts{"START_mmm", "...", "END OF 255"};
  const std::vector<double> fits = look_for(window, texts);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_LT(fits[i], kSeen) << texts[i];
  Shot shot(picture);
  ASSERT_TRUE(shot.ok());
  EXPECT_GT(best_fit(shot, "_END.jpg"), kSeen) << "the name's end is cut";
  EXPECT_GT(best_fit(shot, "past it"), kSeen) << "the note past 255 characters is not shown";
  keys({"Escape"});
  EXPECT_EQ(dialog.wait(10000), 0);
}

TEST_F(NoticeOnX, MinusOneCentresOnTheFirstDisplay) {
  Background dialog({program(), "a.jpg", "", "-1", "-1", "1"}, environment(), "");
  ASSERT_NE(wait_window(), "");
  const Geometry g = server.geometry("Note");
  EXPECT_EQ(g.x, (1024 - 280) / 2);
  EXPECT_EQ(g.y, (768 - 175) / 2);
  type("new");
  keys({"KP_Enter"});
  EXPECT_EQ(dialog.wait(10000), 0);
  EXPECT_EQ(answer(), "new\n");
}

TEST_F(NoticeOnX, CancelAnswersWithTheGivenNote) {
  enum Close { kEscape, kWindowManager, kDestroyed };
  struct Way {
    const char* what;
    Close close;
    int status;
  };
  const Way ways[] = {{"Esc", kEscape, 0},
                      {"the window manager's close", kWindowManager, 0},
                      {"the window destroyed", kDestroyed, 1}};
  for (const Way& way : ways) {
    testsupport::write_file(answer_file, "an answer left by an earlier run\n");
    Background dialog({program(), "a.jpg", "keep \xE9 me", "10", "10", "1"}, environment(), "");
    const std::string window = wait_window();
    ASSERT_NE(window, "") << way.what;
    type("zz");
    keys({"BackSpace", "BackSpace", "BackSpace"});
    if (way.close == kEscape) keys({"Escape"});
    else if (way.close == kWindowManager) EXPECT_TRUE(ask_to_close(server.display, window));
    else server.tool({"xdotool", "windowclose", window});
    EXPECT_EQ(dialog.wait(10000), way.status) << way.what;
    EXPECT_EQ(answer(), "keep \xE9 me\n") << way.what;
  }
}

TEST_F(NoticeOnX, NoteLongerThanTheLimitIsOnlyCutByAnEdit) {
  std::string long_note;
  for (int i = 0; i < 300; ++i) long_note += static_cast<char>('a' + i % 26);
  struct Ending {
    std::vector<std::string> keys;
    std::string answer;
  };
  const Ending endings[] = {
      {{"Escape"}, long_note},
      {{"Return"}, long_note},               // saved unedited
      {{"x", "Return"}, long_note},          // typing refused: still unedited
      {{"BackSpace", "x", "Return"}, long_note.substr(0, 254) + "x"},
  };
  for (const Ending& e : endings) {
    Background dialog({program(), "a.jpg", long_note, "10", "10", "1"}, environment(), "");
    ASSERT_NE(wait_window(), "");
    keys(e.keys);
    EXPECT_EQ(dialog.wait(10000), 0) << e.keys.size();
    EXPECT_EQ(answer(), e.answer + "\n") << e.keys.size();
  }
}

// The viewer with its image folder under Xvfb, the note dialog started by
// key n as the user starts it.
class ViewerNoteOnX : public ViewerRun {
 protected:
  XServer server;

  void SetUp() override {
    ViewerRun::SetUp();
    if (!on_path("Xvfb")) GTEST_SKIP() << "no Xvfb on this machine";
    ASSERT_TRUE(server.start_xvfb("1024x768"));
    video = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display};
  }

  // Presses the keys in the dialog, then waits until it has ended and the
  // viewer has taken its answer.
  bool answer_taken(const std::string& dialog_window, const std::vector<std::string>& keys) {
    const std::string pid = server.tool({"xdotool", "getwindowpid", dialog_window}).out;
    server.press(keys);
    const std::string answer = app + "/Veldra Rating/rating_notice.txt";
    for (int i = 0; i < 1000; ++i) {
      if (kill(std::atoi(pid.c_str()), 0) != 0 && !testsupport::file_exists(answer)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(ViewerNoteOnX, KeyNEditsTheShownImagesNote) {
  ASSERT_TRUE(testsupport::write_image(pics + "/a.jpg", 64, 48));
  std::string long_note;
  for (int i = 0; i < 300; ++i) long_note += static_cast<char>('a' + i % 26);
  struct Case {
    const char* what;
    std::string note;
    std::vector<std::string> keys;
    std::string kept;
  };
  const Case cases[] = {
      {"edited and saved", "sharp", {"BackSpace", "BackSpace", "space", "d", "a", "y", "Return"},
       "sha day"},
      {"a long note cancelled", long_note, {"x", "Escape"}, long_note},
      {"a long note edited", long_note, {"BackSpace", "Return"}, long_note.substr(0, 254)},
  };
  for (const Case& c : cases) {
    testsupport::write_file(pics + "/veldra_rating.csv", "   1; a.jpg; -1; " + c.note + "\n");
    testsupport::write_file(ini, settings());
    // The X libraries leave allocations LeakSanitizer would report.
    Background viewer({program(), ini},
                      environment({"VELDRA_RATING_PASSES=", "ASAN_OPTIONS=detect_leaks=0"}), work);
    const std::string viewer_window = server.focus_window("VeldraRating");
    ASSERT_NE(viewer_window, "") << c.what << ": " << messages();
    server.press({"n"});
    const std::string dialog_window = server.focus_window("Note");
    ASSERT_NE(dialog_window, "") << c.what;
    // DisplayMode 1 on one display: centred on it.
    const Geometry g = server.geometry("Note");
    EXPECT_EQ(g.x, (1024 - 280) / 2) << c.what;
    EXPECT_EQ(g.y, (768 - 175) / 2) << c.what;
    EXPECT_TRUE(answer_taken(dialog_window, c.keys)) << c.what;
    server.tool({"xdotool", "windowfocus", "--sync", viewer_window});
    server.press({"Escape"});
    EXPECT_EQ(viewer.wait(15000), 0) << c.what;
    EXPECT_EQ(csv(), "   1; a.jpg; -1; " + c.kept + "\n") << c.what;
  }
}

}  // namespace
