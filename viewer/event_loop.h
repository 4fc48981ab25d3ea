// The event loop: from the first image to Esc or the quit request.
#pragma once

#include "viewer/viewer.h"

// Shows the start image and runs the loop of keys, navigation, frames, rating
// writes and the note dialog until Esc or the quit request; then returns to
// the shut-down.
void run_event_loop(Viewer& viewer);
