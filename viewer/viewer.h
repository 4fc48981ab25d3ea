// The state of one run of the viewer: settings, displays and windows, the
// image table, the stereo pair slots and the autoplay values. `main` owns one
// of these from start-up to shut-down.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "viewer/loop_state.h"

// The twelve settings of the parameter file, in their reading order.
struct ViewerSettings {
  int VerboseMode = 1;          // 0..2
  std::string PathofImages;     // ends in '/' once start-up has checked it
  int Subfolder = 1;            // 0..5
  int StartwithImage = 1;       // 1..9999, clamped to the image count
  int AutoPlay = 1;             // seconds per image, 0 = off
  int MinRating = 1;            // 0..5
  int GhostBustUse = 0;         // 0..1
  int DisplayMode = 1;          // 1..8
  int Display_A = 1;            // 1..4
  int Display_B = 2;            // 1..4
  int FirstLineIndex = 1;       // 0..1
};

enum DisplayModeCode {
  Anaglyph = 1,
  Interlaced = 2,
  Mono = 3,
  TabHalfHeight = 4,
  SideBySide = 5,
  SideBySideMirrored = 6,
  TwoDisplays = 7,
  TwoDisplaysMirrored = 8,
};

// One window with everything a frame passes through.
struct ViewerWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* surface = nullptr;  // composition surface, ARGB8888, on the texture's memory
  SDL_Texture* texture = nullptr;  // streaming, locked except while it is copied
  void* pixels = nullptr;          // the composition surface's pixels and pitch
  int pitch = 0;
  // What the window shows of a pixel that is not opaque, [channel][alpha][byte]
  // (see flatten_overlay), and whether it was measured for a stretched copy.
  std::vector<Uint8> over_black;
  bool over_black_stretched = false;
};

// Where the windows go and how big one eye's picture is.
struct WindowLayout {
  bool two_windows = false;
  SDL_Rect first{};                // position and size of the first window
  SDL_Rect second{};               // the second window (DisplayModes 7, 8)
  Uint32 first_flags = 0, second_flags = 0;
  const char* first_title = "";
  const char* second_title = "";
  int first_surface_w = 0, first_surface_h = 0;
  int second_surface_w = 0, second_surface_h = 0;
  int view_width = 0, view_height = 0;
};

struct Displays {
  int count = 0;                   // as SDL reports it
  SDL_Rect bounds[4]{};            // displays 1 to 4 (those that exist)
  ViewerWindow first, second;      // second only in DisplayModes 7 and 8
  int view_width = 0, view_height = 0;
  TTF_Font* font = nullptr;        // overlay font at point size fs
  int fs = 0;
  bool ttf_started = false;
};

// The viewer's image table, indexes 1..n (index 0 is never used).
struct ImageTable {
  std::vector<std::string> path;       // 10000 slots, filled by the listing
  std::vector<signed char> rating;     // n + 1, -1 = no rating known
  std::vector<std::string> note;       // n + 1
  int n = 0;
};

// One stereo pair as the pair loader fills it, with the ghost reduction's
// backup surfaces. Mono layouts leave the right slots empty.
struct StereoPair {
  SDL_Surface* left = nullptr;
  SDL_Surface* right = nullptr;
  SDL_Surface* backup_left = nullptr;
  SDL_Surface* backup_right = nullptr;
  int saved = 0;
  int ghost_level = 0;             // the GhostBust level it was last reduced at
  std::string right_path;
};

struct AutoplayState {
  Uint32 period = 0;               // AutoPlay x 1000 ms
  Uint32 due = 0;                  // tick count of the next autoplay step
  bool on = false;
  SDL_Color counter_colour{255, 255, 255, 255};
};

struct Viewer {
  ViewerSettings settings;
  std::string working_dir;
  std::string exiftool;            // the exiftool of every rating read and write
  AutoplayState autoplay;
  Displays displays;
  ImageTable table;
  int current_index = 1;
  StereoPair current, preload;
  LoopState loop;
};

// The folder below PathofImages that is listed for a Subfolder code.
const char* subfolder_folder(int subfolder);
