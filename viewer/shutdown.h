// The orderly end of a run.
#pragma once

#include "viewer/viewer.h"

// Rewrites the rating CSV, frees the table, the shown pair and every SDL
// object, ends SDL2_ttf and SDL, and leaves the message file holding one
// empty line (or, when the rating CSV could not be rewritten, saying so and
// whether its old version stands).
// Returns the exit status, 0.
int shut_down(Viewer& viewer);
