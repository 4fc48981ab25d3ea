// Navigation, the MinRating search, loading and preloading.
#include "viewer/navigation.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/line_string.h"
#include "common/rating.h"
#include "pipeline/ghost.h"
#include "pipeline/pair_loader.h"
#include "viewer/beep.h"
#include "viewer/candidate_ratings.h"
#include "viewer/viewer_messages.h"

int Command_Flag = 1;
int Next_OK = PreloadReady;

namespace {

// Tests count loads through this file: one line per load, "full", "single"
// or "preload" with the index. Unset in normal use.
void log_load(const char* kind, int index) {
  static const char* path = std::getenv("VELDRA_LOAD_LOG");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %d\n", kind, index);
    std::fclose(f);
  }
}

// Tests hold the full load of one image of a move here
// (VELDRA_HOLD_LOAD=<index>): the viewer stops itself until the test
// continues it, as a slow load of a large pair keeps it busy, and the test
// types meanwhile. Unset in normal use.
void hold_load(int index) {
  static const char* text = std::getenv("VELDRA_HOLD_LOAD");
  if (text && *text && std::atoi(text) == index) std::raise(SIGSTOP);
}

int smaller(int a, int b) { return a < b ? a : b; }

void free_surface(SDL_Surface*& s) {
  if (s) SDL_FreeSurface(s);
  s = nullptr;
}

// The right path that goes with the image at `index` for the loader.
std::string right_path_of(const Viewer& v, int index) {
  const std::string& path = v.table.path[index];
  return v.settings.Subfolder == 3 ? right_view_path(path) : path;
}

void load_pair(Viewer& v, StereoPair& pair, int index) {
  free_surface(pair.left);
  free_surface(pair.right);
  LoadImageA(v.table.path[index].c_str(), pair.right_path.c_str(), &pair.left, &pair.right,
             v.displays.view_width, v.displays.view_height, v.settings.Subfolder);
}

void reduce_ghosts(Viewer& v, StereoPair& pair) {
  make_ghost(&pair.left, &pair.right, &pair.backup_left, &pair.backup_right, v.loop.ghost_level,
             &pair.saved);
  pair.ghost_level = v.loop.ghost_level;
}

// Undoes a move: back to the image shown before it, with a full load.
void undo_move(Viewer& v) {
  LoopState& s = v.loop;
  v.current_index = s.shown_before;
  s.preload_index = smaller(s.shown_before + 1, v.table.n);
  s.move_distance = 2;
}

// Passes over images rated below MinRating in the move's direction, each
// candidate's rating from `ratings`. True when the search settled on an
// image whose rating it read just now, which it leaves in *settled_rating;
// false when it went back or gave up.
bool search_candidates(Viewer& v, CandidateRatings& ratings, int* settled_rating) {
  LoopState& s = v.loop;
  const int n = v.table.n;
  const int start = v.settings.StartwithImage;
  int i = v.current_index;
  int rating = ratings.rating(i);

  if (!s.forward) {
    while (rating < s.MinRating) {
      if (i <= start) {
        // Below StartwithImage only when the key's target lies there: the
        // image is shown as the key chose it.
        if (i == start) {
          undo_move(v);
          return false;
        }
        *settled_rating = rating;  // the key's own target, i == c
        return true;
      }
      --i;
      s.move_distance = 2;
      rating = ratings.rating(i);
    }
  } else {
    int wraps = 0;
    while (rating < s.MinRating) {
      if (i >= n && !v.autoplay.on) {
        undo_move(v);
        return false;
      }
      ++i;
      if (i > n) {
        if (wraps == 1) {
          s.MinRating = 0;
          s.rating_colour = kWhite;
        } else if (wraps == 2) {
          // A whole round at MinRating 0 found nothing: every rating is
          // unknown. Show the image the move went to.
          s.move_distance = 2;
          return false;
        }
        ++wraps;
        i = 1;
      }
      s.move_distance = 2;
      rating = ratings.rating(i);
    }
  }
  v.current_index = i;
  s.preload_index = smaller(i + 1, n);
  *settled_rating = rating;
  return true;
}

bool minrating_search(Viewer& v, int* settled_rating) {
  CandidateRatings ratings(v, v.loop.forward);
  const bool settled = search_candidates(v, ratings, settled_rating);
  ratings.finish();
  return settled;
}

}  // namespace

std::string right_view_path(const std::string& image_path) {
  std::string scratch, right;
  if (strrreplace(image_path, "/zl/", "/zr/", scratch) && strrreplace(scratch, "_zl.", "_zr.", right))
    return right;
  return image_path;
}

void free_pair(StereoPair& pair) {
  free_surface(pair.left);
  free_surface(pair.right);
  free_surface(pair.backup_left);
  free_surface(pair.backup_right);
  pair.saved = 0;
}

int read_image_rating(Viewer& v, int index) {
  int rating = -1;
  if (ReadRating(v.exiftool, v.table.path[index], &rating) != 0) return -1;
  return rating;
}

void navigation_key(Viewer& v, NavigationKey key, int step) {
  LoopState& s = v.loop;
  if (s.note_pending || Command_Flag == 1) {
    beep();
    return;
  }
  const int n = v.table.n;
  const int old = v.current_index;
  int next = old, preload = 1;
  bool forward = true;
  switch (key) {
    case NavigationKey::Forward:
      next = smaller(old + step, n);
      preload = smaller(next + 1, n);
      break;
    case NavigationKey::Backward:
      next = old - step >= 2 ? old - step : 1;
      preload = next >= 3 ? next - 1 : 1;
      forward = false;
      break;
    case NavigationKey::First:
      next = 1;
      preload = smaller(2, n);
      break;
    case NavigationKey::Last:
      next = n;
      preload = n >= 3 ? n - 1 : 1;
      forward = false;
      break;
  }
  if (next == old) return;
  v.current_index = next;
  s.move_distance = next - old;
  s.preload_index = preload;
  s.forward = forward;
  Command_Flag = 1;
}

void autoplay_step(Viewer& v) {
  LoopState& s = v.loop;
  const int n = v.table.n;
  const int next = v.current_index + 1;
  s.forward = true;
  if (next == n) {
    v.current_index = next;
    s.preload_index = 1;
    s.move_distance = 1;
  } else if (next == n + 1) {
    v.current_index = 1;
    s.preload_index = smaller(2, n);
    s.move_distance = 2;
  } else {
    v.current_index = next;
    s.preload_index = next + 1;
    s.move_distance = 1;
  }
}

void load_start_image(Viewer& v) {
  LoopState& s = v.loop;
  const int index = v.current_index;
  v.current.right_path = right_path_of(v, index);
  status_message("at", 1233, index);
  load_pair(v, v.current, index);
  log_load("full", index);
  if (v.settings.GhostBustUse == 1) reduce_ghosts(v, v.current);
  s.preload_index = smaller(index + 1, v.table.n);
  s.rating_colour = s.MinRating > 0 ? kYellow : kWhite;
  s.shown_rating = read_image_rating(v, index);
  status_message("wt", 1328, v.settings.PathofImages.c_str());
}

void process_move(Viewer& v) {
  LoopState& s = v.loop;
  int settled_rating = -1;
  const bool rating_known = minrating_search(v, &settled_rating);

  const int index = v.current_index;
  v.current.right_path = right_path_of(v, index);
  const bool ghost = v.settings.GhostBustUse == 1;
  if ((s.move_distance == 1 || s.move_distance == -1) && s.preloaded_index == index) {
    // The preload pair holds the image moved to: the two pairs change
    // places instead of copying every pixel. A keypad key of this pass may
    // have chosen another level since it was reduced: it is reduced again
    // from its backups, so the pair shown is always at the level shown.
    // The preload that follows in this pass loads the preload pair anew.
    if (ghost && v.preload.ghost_level != s.ghost_level) reduce_ghosts(v, v.preload);
    std::swap(v.current, v.preload);
    s.preloaded_index = s.shown_before;
    log_load("single", index);
  } else {
    hold_load(index);
    load_pair(v, v.current, index);
    log_load("full", index);
    // The preload pair is left as it is: the preload that follows in this
    // pass loads it anew and reduces it.
    if (ghost) {
      v.current.saved = 0;
      reduce_ghosts(v, v.current);
    }
  }
  // The search has just read the rating of the image it settled on; a
  // second read of the same file would give the same answer.
  s.shown_rating = rating_known ? settled_rating : read_image_rating(v, index);
  status_message("wt", 996, index, v.table.n, s.shown_rating, v.table.path[index].c_str());
  Next_OK = PreloadNeeded;
}

void preload_next(Viewer& v) {
  LoopState& s = v.loop;
  Next_OK = Preloading;
  const int index = s.preload_index;
  v.preload.right_path = right_path_of(v, index);
  load_pair(v, v.preload, index);
  log_load("preload", index);
  if (v.settings.GhostBustUse == 1) {
    v.preload.saved = 0;
    reduce_ghosts(v, v.preload);
  }
  s.preloaded_index = index;
  Next_OK = PreloadReady;
  Command_Flag = 0;
}
