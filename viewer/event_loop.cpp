// The event loop: from the first image to Esc or the quit request.
#include "viewer/event_loop.h"

void run_event_loop(Viewer& viewer) {
  // Not built yet: the start image, keys and navigation, preloading, frame
  // composition with overlays, the rating write and the note dialog come
  // here. Until then the run goes straight on to the shut-down, which
  // rewrites the rating CSV from the table as read.
  (void)viewer;
}
