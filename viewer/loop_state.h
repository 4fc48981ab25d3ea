// What the event loop and its keys change from pass to pass: the shown
// rating, MinRating, the overlay switches, the navigation state and the
// hand-shake between navigation keys and the preload.
#pragma once

#include <SDL.h>

#include <string>

enum ViewState { NoText = 0, NoteText = 1, GhostBustText = 2 };
enum PreloadState { PreloadNeeded = 0, Preloading = 1, PreloadReady = 2 };

// 1 from an accepted navigation key until the preload of that pass has
// ended: further navigation keys are refused meanwhile.
extern int Command_Flag;
// The preload state (PreloadState); events are taken only while it is
// PreloadReady.
extern int Next_OK;

const SDL_Color kWhite{255, 255, 255, 255};
const SDL_Color kYellow{255, 255, 0, 255};

struct LoopState {
  bool running = true;
  int shown_rating = 0;       // rating of the shown image; -1 = unknown
  int MinRating = 0;
  SDL_Color rating_colour = kWhite;

  // A rating key of this pass: the value and the image shown when it was
  // typed. It is written into that image even when a move follows.
  bool rating_changed = false;
  int typed_rating = 0;
  int typed_index = 0;
  // The report of the rating written last, until it is published after the
  // move's own report of the same pass: 0 = none, else its message number.
  // It names typed_rating and typed_index, which no key changes before it is
  // published, and the rating the image then held.
  int report_number = 0;
  int report_held = 0;
  std::string report_scratch;  // exiftool's scratch file blocking a failed write

  int counter_overlay = 1, rating_overlay = 1, name_overlay = 0;
  int view_state = NoText;
  int ghost_level = 0;        // 0..9 percent
  bool note_pending = false;  // the dialog has returned, its answer not yet read
  int note_index = 0;         // the image the dialog was opened for

  // Navigation: the current index lives in Viewer::current_index.
  int preload_index = 1;      // the image the next preload loads
  int move_distance = 2;      // new index - old; 0 = no move this pass
  bool forward = true;        // direction of the move and its MinRating search
  int preloaded_index = 0;    // the image the preload pair holds; 0 = none
  int shown_before = 1;       // the index shown when the pass began
};
