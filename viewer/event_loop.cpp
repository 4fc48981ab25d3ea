// The event loop: from the first image to Esc or the quit request.
#include "viewer/event_loop.h"

#include <SDL.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "viewer/frame.h"
#include "viewer/key_bindings.h"
#include "viewer/navigation.h"
#include "viewer/note_dialog.h"
#include "viewer/rating_write.h"

namespace {

// Tests end a run after this many passes, as if the window had been closed;
// 0 ends it before the first image is loaded. Unset: no limit.
long pass_limit() {
  const char* text = std::getenv("VELDRA_RATING_PASSES");
  if (!text || !*text) return -1;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return (*end == '\0' && value >= 0) ? value : -1;
}

void poll_events(Viewer& v) {
  SDL_Event event;
  while (Next_OK == PreloadReady && SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT)
      v.loop.running = false;
    else if (event.type == SDL_KEYDOWN)
      handle_key(v, event.key.keysym.sym, event.key.keysym.mod);
  }
}

// Keys typed while a move searched and loaded its image: the old image was
// still on the screen, so its ratings and notes go to that image. Every
// other event stays queued, in its order, for the next pass and its usual
// rules (a step key typed meanwhile moves on from the new image).
void take_keys_typed_during_move(Viewer& v) {
  SDL_PumpEvents();
  std::vector<SDL_Event> waiting;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
    waiting.push_back(event);
  std::vector<SDL_Event> later;
  for (const SDL_Event& e : waiting) {
    if (e.type == SDL_KEYDOWN && acts_on_shown_image(v, e.key.keysym.sym, e.key.keysym.mod))
      handle_key(v, e.key.keysym.sym, e.key.keysym.mod);
    else
      later.push_back(e);
  }
  if (!later.empty())
    SDL_PeepEvents(later.data(), static_cast<int>(later.size()), SDL_ADDEVENT, SDL_FIRSTEVENT,
                   SDL_LASTEVENT);
}

void autoplay_if_due(Viewer& v) {
  const Uint32 now = SDL_GetTicks();
  AutoplayState& a = v.autoplay;
  if (v.settings.AutoPlay > 0 && a.on && SDL_TICKS_PASSED(now, a.due)) {
    a.due = now + a.period;
    autoplay_step(v);
  }
}

}  // namespace

void run_event_loop(Viewer& v) {
  const long limit = pass_limit();
  if (limit == 0) return;

  // The other start values are LoopState's own: forward, GhostBust level
  // 0, no top-left text, counter and rating shown, no name, and a move of
  // distance 2, so the first pass runs the MinRating search and a full load.
  LoopState& s = v.loop;
  s.MinRating = v.settings.MinRating;
  load_start_image(v);
  Command_Flag = 0;

  for (long pass = 1;; ++pass) {
    SDL_Delay(10);
    s.running = true;
    s.rating_changed = false;
    s.shown_before = v.current_index;

    poll_events(v);
    take_note_answer(v);
    autoplay_if_due(v);
    // A rating typed in this pass goes to the image shown when it was
    // typed, written before a move so that its search reads it; its report
    // follows the move's own, which would otherwise replace it.
    write_typed_rating(v);
    const bool moves = s.move_distance != 0;
    if (moves) process_move(v);
    report_typed_rating(v, moves ? "at" : "wt");
    // Before the first frame nothing was on the screen: keys typed then
    // wait for it.
    if (moves && pass > 1) {
      take_keys_typed_during_move(v);
      write_typed_rating(v);
      report_typed_rating(v, "at");
    }
    frame_step(v);
    if (Next_OK == PreloadNeeded) preload_next(v);

    s.move_distance = 0;
    if (limit > 0 && pass >= limit) s.running = false;
    if (!s.running) break;
  }
}
