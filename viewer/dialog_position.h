// Where the note dialog opens: on a display the stereo picture does not use,
// where there is one.
#pragma once

#include <SDL.h>

struct DialogPosition {
  int x, y;
};

// The top-left corner of the 280 x 175 note dialog for the DisplayMode, the
// display count and the displays' bounds (bounds[0] is display 1). -1, -1
// asks the dialog to centre itself.
DialogPosition note_dialog_position(int DisplayMode, int display_count, int Display_A,
                                    int Display_B, const SDL_Rect bounds[4]);
