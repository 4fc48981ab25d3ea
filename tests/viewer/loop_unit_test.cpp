// The event loop's pure parts: the key table, navigation keys and autoplay
// steps, the right view's path, the note dialog's position and its answer
// file, the note fitting and the mirror.
#include <gtest/gtest.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "viewer/dialog_position.h"
#include "viewer/frame.h"
#include "viewer/key_bindings.h"
#include "viewer/navigation.h"
#include "viewer/note_answer.h"

namespace {

// Refused steps beep: through SDL's silent driver, so that no sound server
// is looked for (its client leaves a folder in TMPDIR and a link in HOME).
[[maybe_unused]] const int quiet_audio = setenv("SDL_AUDIODRIVER", "dummy", 0);

Viewer viewer_of(int n, int current) {
  Viewer v;
  v.table.n = n;
  // Images are numbered from 1, so the path table gets n + 1 entries and slot 0 stays unused, as
  // the two-entry tables at the end of this file also show.
  v.table.path.assign(n + 1, "");
  v.current_index = current;
  v.loop.move_distance = 0;
  v.loop.shown_before = current;
  // Command_Flag is global, and an accepted step sets it to 1, which then refuses further steps
  // (see the busy test below); clearing it here keeps each case independent of the one before.
  Command_Flag = 0;
  return v;
}

}  // namespace

// Checks which row a key and modifier mask select: Ctrl on a digit picks the minimum-rating row,
// while Shift, NumLock and Alt leave the plain row in force, so Shift+5 still rates 5 and
// Alt+Space still steps forward; 6 and x have no row with or without Ctrl.
TEST(KeyTable, ModifiersChooseTheRow) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    bool found;
    KeyAction action;
    int value;
  } cases[] = {
      {SDLK_3, KMOD_NONE, true, KeyAction::Rate, 3},
      {SDLK_3, KMOD_LCTRL, true, KeyAction::SetMinRating, 3},
      {SDLK_0, KMOD_RCTRL, true, KeyAction::SetMinRating, 0},
      {SDLK_5, KMOD_LSHIFT | KMOD_NUM, true, KeyAction::Rate, 5},
      {SDLK_6, KMOD_NONE, false, KeyAction::Quit, 0},
      {SDLK_6, KMOD_LCTRL, false, KeyAction::Quit, 0},
      {SDLK_KP_7, KMOD_LCTRL, true, KeyAction::KeypadDigit, 7},
      {SDLK_SPACE, KMOD_LALT, true, KeyAction::Forward, 0},
      {SDLK_PAGEDOWN, KMOD_NONE, true, KeyAction::Backward, 0},
      {SDLK_ESCAPE, KMOD_NONE, true, KeyAction::Quit, 0},
      {SDLK_x, KMOD_NONE, false, KeyAction::Quit, 0},
  };
  for (const Case& c : cases) {
    const KeyBinding* b = find_binding(c.key, c.mod);
    // A wrong found flag stops the test here, since the action and value checked after it only
    // mean something when a binding exists.
    ASSERT_EQ(b != nullptr, c.found) << c.key << " " << c.mod;
    if (!b) continue;
    EXPECT_EQ(b->action, c.action) << c.key;
    EXPECT_EQ(b->value, c.value) << c.key;
  }
}

// Traces handle_key on navigation keys. For n 50 from image 5, Alt+Space jumps to 50 (distance 45)
// and Ctrl+PageUp to 15 with 16 preloaded; Ctrl+Backspace from 11 stops at 1 with distance -10.
// The preload is the next image in the recorded direction: Home from 10 goes to 1, counts as
// forward and preloads 2, while End goes to 50, counts as backward and preloads 49.
TEST(NavigationKeys, NewIndexPreloadAndDirection) {
  struct Case {
    int n, old;
    SDL_Keycode key;
    Uint16 mod;
    int current, preload, distance;
    bool forward, accepted;
  } cases[] = {
      {50, 5, SDLK_SPACE, KMOD_LALT, 50, 50, 45, true, true},
      {50, 5, SDLK_PAGEUP, KMOD_LCTRL, 15, 16, 10, true, true},
      {50, 5, SDLK_SPACE, KMOD_NONE, 6, 7, 1, true, true},
      {50, 11, SDLK_BACKSPACE, KMOD_LCTRL, 1, 1, -10, false, true},
      {50, 12, SDLK_BACKSPACE, KMOD_RCTRL, 2, 1, -10, false, true},
      {50, 2, SDLK_PAGEDOWN, KMOD_NONE, 1, 1, -1, false, true},
      {50, 10, SDLK_BACKSPACE, KMOD_NONE, 9, 8, -1, false, true},
      {50, 10, SDLK_HOME, KMOD_NONE, 1, 2, -9, true, true},
      {1, 1, SDLK_SPACE, KMOD_NONE, 1, 0, 0, true, false},
      {50, 10, SDLK_END, KMOD_NONE, 50, 49, 40, false, true},
      {2, 1, SDLK_END, KMOD_NONE, 2, 1, 1, false, true},
      // No move, no flag: the last image forward, the first backward, Home
      // on image 1, End on image n.
      {50, 50, SDLK_SPACE, KMOD_NONE, 50, 0, 0, true, false},
      {50, 1, SDLK_BACKSPACE, KMOD_NONE, 1, 0, 0, true, false},
      {50, 1, SDLK_HOME, KMOD_NONE, 1, 0, 0, true, false},
      {50, 50, SDLK_END, KMOD_NONE, 50, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    Viewer v = viewer_of(c.n, c.old);
    // Cleared so that a refused key, which must leave the preload untouched, shows up as an
    // expected 0.
    v.loop.preload_index = 0;
    handle_key(v, c.key, c.mod);
    SCOPED_TRACE(testing::Message() << "n " << c.n << " old " << c.old << " key " << c.key);
    EXPECT_EQ(v.current_index, c.current);
    EXPECT_EQ(v.loop.preload_index, c.preload);
    EXPECT_EQ(v.loop.move_distance, c.distance);
    EXPECT_EQ(v.loop.forward, c.forward);
    EXPECT_EQ(Command_Flag, c.accepted ? 1 : 0);
  }
}

// A step accepted on the first press leaves Command_Flag at 1, so the next two Space presses are
// ignored; a pending note also refuses steps but lets rating keys through, filed under the image
// on screen.
TEST(NavigationKeys, RefusedWhileBusyOrANoteIsPending) {
  Viewer v = viewer_of(10, 5);
  handle_key(v, SDLK_SPACE, KMOD_NONE);
  ASSERT_EQ(v.current_index, 6);
  handle_key(v, SDLK_SPACE, KMOD_NONE);  // the first press holds Command_Flag
  handle_key(v, SDLK_SPACE, KMOD_NONE);
  EXPECT_EQ(v.current_index, 6);

  Viewer w = viewer_of(10, 5);
  w.loop.note_pending = true;
  handle_key(w, SDLK_END, KMOD_NONE);
  EXPECT_EQ(w.current_index, 5);
  EXPECT_EQ(Command_Flag, 0);
  // Rating keys still act.
  handle_key(w, SDLK_4, KMOD_NONE);
  EXPECT_TRUE(w.loop.rating_changed);
  EXPECT_EQ(w.loop.shown_rating, 4);
  EXPECT_EQ(w.loop.typed_index, 5);
}

TEST(RatingAndNoteKeys, ActOnTheImageOnTheScreen) {
  // A rating typed after a step of the same pass is for the image shown
  // when the pass began; the step's own image keeps its rating on screen.
  Viewer v = viewer_of(10, 5);
  v.loop.shown_rating = 2;
  handle_key(v, SDLK_SPACE, KMOD_NONE);
  handle_key(v, SDLK_4, KMOD_NONE);
  EXPECT_EQ(v.current_index, 6);
  EXPECT_EQ(v.loop.typed_index, 5);
  EXPECT_EQ(v.loop.typed_rating, 4);
  EXPECT_EQ(v.loop.shown_rating, 2);

  // Which keys are taken for the old image while a move loads the new one.
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    int ghost_bust_use;
    bool acts;
  } cases[] = {
      {SDLK_3, KMOD_NONE, 0, true},       {SDLK_n, KMOD_NONE, 0, true},
      {SDLK_KP_4, KMOD_NONE, 0, true},    {SDLK_KP_4, KMOD_NONE, 1, false},
      {SDLK_KP_7, KMOD_NONE, 0, false},   {SDLK_3, KMOD_LCTRL, 0, false},
      {SDLK_SPACE, KMOD_NONE, 0, false},  {SDLK_ESCAPE, KMOD_NONE, 0, false},
      {SDLK_f, KMOD_NONE, 0, false},      {SDLK_x, KMOD_NONE, 0, false},
  };
  // In these cases ghost reduction decides keypad 4: with GhostBustUse 0 it is taken as a rating
  // for the old image, with 1 it is not; keypad 7, Ctrl digits, steps, Escape and the f and x keys
  // are not taken.
  for (const Case& c : cases) {
    Viewer w = viewer_of(3, 1);
    w.settings.GhostBustUse = c.ghost_bust_use;
    EXPECT_EQ(acts_on_shown_image(w, c.key, c.mod), c.acts) << c.key << " " << c.mod << " " << c.ghost_bust_use;
  }
}

// Ctrl+3 sets the minimum rating to 3 and turns the rating colour's blue part to 0, and Ctrl+0
// sets it back with blue 255; neither records a step, so move_distance stays 0.
TEST(OtherKeys, OverlaysMinRatingGhostBustAndAutoplay) {
  Viewer v = viewer_of(10, 3);
  handle_key(v, SDLK_3, KMOD_LCTRL);
  EXPECT_EQ(v.loop.MinRating, 3);
  EXPECT_EQ(v.loop.rating_colour.b, 0);  // yellow
  EXPECT_EQ(v.loop.move_distance, 0);
  handle_key(v, SDLK_0, KMOD_RCTRL);
  EXPECT_EQ(v.loop.MinRating, 0);
  EXPECT_EQ(v.loop.rating_colour.b, 255);

  // t cycles two states without ghost reduction, three with it.
  std::vector<int> states;
  for (int i = 0; i < 3; ++i) {
    handle_key(v, SDLK_t, KMOD_NONE);
    states.push_back(v.loop.view_state);
  }
  EXPECT_EQ(states, (std::vector<int>{NoteText, NoText, NoteText}));
  // With GhostBustUse set, the cycle from NoText gains GhostBustText between NoteText and NoText.
  v.settings.GhostBustUse = 1;
  v.loop.view_state = NoText;
  states.clear();
  for (int i = 0; i < 3; ++i) {
    handle_key(v, SDLK_t, KMOD_NONE);
    states.push_back(v.loop.view_state);
  }
  EXPECT_EQ(states, (std::vector<int>{NoteText, GhostBustText, NoText}));

  // With ghost reduction on, keypad 7 becomes ghost level 7, switches the view to the ghost text
  // and records move_distance 2 instead of a rating.
  handle_key(v, SDLK_KP_7, KMOD_NONE);
  EXPECT_EQ(v.loop.ghost_level, 7);
  EXPECT_EQ(v.loop.view_state, GhostBustText);
  EXPECT_EQ(v.loop.move_distance, 2);
  EXPECT_FALSE(v.loop.rating_changed);

  Viewer w = viewer_of(10, 3);
  w.settings.GhostBustUse = 0;
  // Without ghost reduction keypad 7 neither sets a level nor rates, while keypad 3 just below is
  // taken as rating 3.
  handle_key(w, SDLK_KP_7, KMOD_NONE);
  EXPECT_EQ(w.loop.ghost_level, 0);
  EXPECT_FALSE(w.loop.rating_changed);
  handle_key(w, SDLK_KP_3, KMOD_NONE);
  EXPECT_TRUE(w.loop.rating_changed);
  EXPECT_EQ(w.loop.typed_rating, 3);

  // One press each of f, c and r leaves the name overlay on and the counter and rating overlays
  // off.
  for (SDL_Keycode key : {SDLK_f, SDLK_c, SDLK_r}) handle_key(w, key, KMOD_NONE);
  EXPECT_EQ(w.loop.name_overlay, 1);
  EXPECT_EQ(w.loop.counter_overlay, 0);
  EXPECT_EQ(w.loop.rating_overlay, 0);

  // p only acts with an AutoPlay period.
  w.settings.AutoPlay = 0;
  // With an AutoPlay period of 0 the p key leaves autoplay off; with period 5 it toggles it,
  // painting the counter with blue 255 while paused and 0 while running.
  handle_key(w, SDLK_p, KMOD_NONE);
  EXPECT_FALSE(w.autoplay.on);
  w.settings.AutoPlay = 5;
  w.autoplay.on = true;
  handle_key(w, SDLK_p, KMOD_NONE);
  EXPECT_FALSE(w.autoplay.on);
  EXPECT_EQ(w.autoplay.counter_colour.b, 255);
  handle_key(w, SDLK_p, KMOD_NONE);
  EXPECT_TRUE(w.autoplay.on);
  EXPECT_EQ(w.autoplay.counter_colour.b, 0);

  handle_key(w, SDLK_ESCAPE, KMOD_NONE);
  EXPECT_FALSE(w.loop.running);
}

// The autoplay step goes forward even after a backward move, and wraps: from 4 of 5 the preload
// wraps to 1, from 5 it goes to 1 with distance 2, and a single image stays on 1, also with
// distance 2.
TEST(AutoplayStep, WrapsFromTheLastImageToTheFirst) {
  struct Case {
    int n, old, current, preload, distance;
  } cases[] = {
      {5, 3, 4, 5, 1},
      {5, 4, 5, 1, 1},
      {5, 5, 1, 2, 2},
      {1, 1, 1, 1, 2},
  };
  for (const Case& c : cases) {
    Viewer v = viewer_of(c.n, c.old);
    v.loop.forward = false;
    autoplay_step(v);
    EXPECT_EQ(v.current_index, c.current) << c.n << " " << c.old;
    EXPECT_EQ(v.loop.preload_index, c.preload) << c.n << " " << c.old;
    EXPECT_EQ(v.loop.move_distance, c.distance) << c.n << " " << c.old;
    EXPECT_TRUE(v.loop.forward);
  }
}

// The last directory named zl becomes zr and the last _zl in the file name becomes _zr, as the
// second case shows by keeping the earlier ones; when either marker is missing the path comes back
// unchanged.
TEST(RightViewPath, BothMarkersOrTheImageItself) {
  EXPECT_EQ(right_view_path("/p/zl/a_zl.jpg"), "/p/zr/a_zr.jpg");
  EXPECT_EQ(right_view_path("/zl/p/zl/a_zl.b_zl.jpg"), "/zl/p/zr/a_zl.b_zr.jpg");
  EXPECT_EQ(right_view_path("/p/zl/a.jpg"), "/p/zl/a.jpg");
  EXPECT_EQ(right_view_path("/p/x/a_zl.jpg"), "/p/x/a_zl.jpg");
}

// The dialog, 280 by 175 pixels as the small-display check shows, is centred: on 1920x1080, (1920
// - 280) / 2 = 820 and (1080 - 175) / 2 = 452; on 1280x1024, 1920 + 500 and 424; on 1920x1200,
// 3200 + 820 and 512. Mode 5 on one display gives 340, 182, the centre of a 960x540 area at the
// origin, and mode 7 on one display gives -1, -1.
TEST(NoteDialogPosition, PerDisplayModeAndDisplayCount) {
  const SDL_Rect bounds[4] = {
      {0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {3200, 0, 1920, 1200}, {5120, 0, 800, 600}};
  struct Case {
    int mode, count, a, b;
    DialogPosition at;
  } cases[] = {
      {1, 1, 1, 2, {820, 452}},
      {4, 2, 1, 2, {1920 + 500, 424}},
      {3, 2, 2, 1, {820, 452}},
      {5, 1, 1, 2, {340, 182}},
      {6, 2, 1, 2, {1920 + 500, 424}},
      {7, 1, 1, 1, {-1, -1}},
      {8, 2, 1, 2, {820, 452}},
      {7, 2, 2, 1, {1920 + 500, 424}},
      {8, 4, 1, 2, {3200 + 820, 512}},
      {8, 4, 3, 4, {820, 452}},
      {7, 4, 1, 3, {1920 + 500, 424}},
  };
  for (const Case& c : cases) {
    // The mode, the display count and a and b choose the bounds entry: mode 8 with four displays
    // lands on the third display for 1, 2 and on the first for 3, 4.
    DialogPosition at = note_dialog_position(c.mode, c.count, c.a, c.b, bounds);
    EXPECT_EQ(at.x, c.at.x) << c.mode << " " << c.count << " " << c.a << " " << c.b;
    EXPECT_EQ(at.y, c.at.y) << c.mode << " " << c.count << " " << c.a << " " << c.b;
  }
  // An odd size truncates toward zero, also when the display is smaller
  // than the dialog.
  const SDL_Rect small[4] = {{-101, 0, 201, 101}, {}, {}, {}};
  // Integer division truncates toward zero: (201 - 280) / 2 is -39, not -40, so x is -39 - 101 =
  // -140, and y is (101 - 175) / 2 = -37.
  DialogPosition at = note_dialog_position(1, 1, 1, 2, small);
  EXPECT_EQ(at.x, (201 - 280) / 2 - 101);
  EXPECT_EQ(at.y, (101 - 175) / 2);
}

// Each answer file's first line, without its LF or CR LF, replaces the note and the file is
// removed; a lone CR stays, an empty file gives an empty note, and an edit is cut to 255
// characters, while a 300-character note that comes back identical keeps all 300.
TEST(NoteAnswer, FirstLineBecomesTheNoteAndTheFileGoes) {
  testsupport::TempDir dir("note");
  const std::string file = dir / "rating_notice.txt";
  const std::string long_note(300, 'x');
  struct Case {
    const char* what;
    std::string bytes, note_before, note_after;
  } cases[] = {
      {"plain line", "new note\nsecond\n", "old", "new note"},
      {"CR LF", "new note\r\nsecond\r\n", "", "new note"},
      {"no line end", "last", "", "last"},
      {"empty file", "", "old", ""},
      {"lone CR stays", "a\rb\n", "", "a\rb"},
      {"an edit is cut at 255", std::string(300, 'y') + "\n", "old", std::string(255, 'y')},
      {"a long note handed back unchanged stays whole", long_note + "\n", long_note, long_note},
  };
  for (const Case& c : cases) {
    testsupport::write_file(file, c.bytes);
    std::string note = c.note_before;
    EXPECT_TRUE(read_note_answer(file, note)) << c.what;
    EXPECT_EQ(note, c.note_after) << c.what;
    EXPECT_FALSE(testsupport::file_exists(file)) << c.what;
  }
  std::string note = "kept";
  // The last case already removed the file, so reading fails.
  EXPECT_FALSE(read_note_answer(file, note));
  testsupport::make_dirs(file);
  // A directory in the file's place also fails, and the note keeps the text it had.
  EXPECT_FALSE(read_note_answer(file, note));
  EXPECT_EQ(note, "kept");
}

TEST(FrameParts, NoteFittingAndMirror) {
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* font = TTF_OpenFont(VELDRA_FONT_PATH, 36);
  ASSERT_NE(font, nullptr);
  // fit_note shortens the note in place, so it gets a writable buffer.
  char note[128];
  std::snprintf(note, sizeof note, "%s", "a fairly long note about the picture");
  int full = 0, h = 0;
  TTF_SizeText(font, note, &full, &h);
  // Characters go from the end until the text fits the limit: at the full width nothing goes, one
  // pixel less costs the last character, and a negative limit leaves an empty string.
  fit_note(font, note, full);
  EXPECT_STREQ(note, "a fairly long note about the picture");
  fit_note(font, note, full - 1);
  EXPECT_STREQ(note, "a fairly long note about the pictur");
  fit_note(font, note, -5);
  EXPECT_STREQ(note, "");
  TTF_CloseFont(font);
  TTF_Quit();

  // Odd width: the middle column of the span stays.
  SDL_Surface* s = SDL_CreateRGBSurface(0, 8, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  ASSERT_NE(s, nullptr);
  // pitch is in bytes, so pitch / 4 gives the row stride in 32-bit pixels.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x)
      static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = static_cast<Uint32>(10 * y + x);
  // The span starts at column 3 and is 5 wide, so columns 3 to 7 of each row are reversed and 0 to
  // 2 keep their values.
  mirror_span(s, 3, 5);
  for (int y = 0; y < 2; ++y) {
    std::vector<Uint32> row(static_cast<Uint32*>(s->pixels) + y * s->pitch / 4,
                            static_cast<Uint32*>(s->pixels) + y * s->pitch / 4 + 8);
    const Uint32 b = 10 * y;
    EXPECT_EQ(row, (std::vector<Uint32>{b, b + 1, b + 2, b + 7, b + 6, b + 5, b + 4, b + 3}));
  }
  SDL_FreeSurface(s);
}

// The note's room is w - 2 fs without the name and w - 2.5 fs - nw, truncated, with it. With fs
// 35, w = 87 + nw + pw gives pw - 0.5, truncated to pw - 1, and 88 + nw + pw gives pw + 0.5,
// truncated to pw. A name wider than the room gives a negative limit, which empties the note like
// the -5 above.
TEST(FrameParts, NoteLimitAsTheFrameComputesIt) {
  ASSERT_EQ(TTF_Init(), 0);
  // fs 35: 2.5 fs is 87.5, which the integer b = 87 would round away.
  const int fs = 35;
  TTF_Font* font = TTF_OpenFont(VELDRA_FONT_PATH, fs);
  ASSERT_NE(font, nullptr);
  auto width = [&](const std::string& text) {
    int w = 0, h = 0;
    TTF_SizeText(font, text.c_str(), &w, &h);
    return w;
  };
  const std::string note = "a note far too long for the narrow view it is shown in, cut from its end";
  const std::string long_note(200, 'x');
  const std::string name = "IMG_0042.jpg";
  // pw is the width of the note's first 20 characters, so each limit falls on or one pixel below
  // an exact prefix width.
  const int pw = width(note.substr(0, 20));
  const int nw = width(name);
  struct Case {
    const char* what;
    // References to note and long_note, which outlive the loop.
    const std::string& note;
    bool name_shown;
    int w;       // view width
    int limit;   // the note's room in pixels
  } cases[] = {
      {"no name: w - 2 fs", note, false, 2 * fs + pw, pw},
      {"no name, a pixel less", note, false, 2 * fs - 1 + pw, pw - 1},
      {"name: w - 2.5 fs - nw truncated", note, true, 87 + nw + pw, pw - 1},
      {"name: half a pixel more room", note, true, 88 + nw + pw, pw},
      {"a name wider than the room leaves no note", note, true, nw + 2 * fs, -1},
      {"only the first 120 characters", long_note, false, 100000, 100000 - 2 * fs},
  };
  for (const Case& c : cases) {
    Viewer v;
    v.displays.font = font;
    v.displays.fs = fs;
    v.displays.view_width = c.w;
    v.table.n = 1;
    v.table.path = {"", "/shoot/" + name};
    v.table.note = {"", c.note};
    v.loop.view_state = NoteText;
    v.loop.name_overlay = c.name_shown;
    Overlays o;
    render_overlays(v, o);
    char expected[128];
    // The expected text is built as the frame must build it: the first 120 characters, then
    // fit_note at the case's limit.
    std::snprintf(expected, sizeof expected, "%.120s", c.note.c_str());
    fit_note(font, expected, c.limit);
    if (c.name_shown) {
      EXPECT_NE(o.name, nullptr) << c.what;
    }
    // When fitting leaves nothing, no note surface may be made.
    if (expected[0] == '\0') {
      EXPECT_EQ(o.note, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(o.note, nullptr) << c.what;
    // The rendered note is compared by width with the expected text measured in the same font.
    EXPECT_EQ(o.note->w, width(expected)) << c.what << ": " << expected;
  }
  TTF_CloseFont(font);
  TTF_Quit();
}
