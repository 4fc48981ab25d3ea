// Where the note dialog opens.
#include "viewer/dialog_position.h"

namespace {

const int kDialogWidth = 280, kDialogHeight = 175;

DialogPosition centred_on(const SDL_Rect& d) {
  return {(d.w - kDialogWidth) / 2 + d.x, (d.h - kDialogHeight) / 2 + d.y};
}

}  // namespace

DialogPosition note_dialog_position(int mode, int count, int a, int b, const SDL_Rect bounds[4]) {
  if (mode <= 4) {
    if (count >= 2 && a == 1) return centred_on(bounds[1]);
    return centred_on(bounds[0]);
  }
  if (mode <= 6) {
    if (count >= 2) return note_dialog_position(1, count, a, b, bounds);
    // One display: the upper left quarter, beside the picture's middle.
    const SDL_Rect& d = bounds[0];
    return {(d.w / 2 - kDialogWidth) / 2 + d.x, (d.h / 2 - kDialogHeight) / 2 + d.y};
  }
  if (count <= 1) return {-1, -1};
  if (count == 2) return centred_on(bounds[a == 1 ? 0 : 1]);
  // Three or more: the first display that shows neither picture.
  if (a != 1 && b != 1) return centred_on(bounds[0]);
  if (a != 2 && b != 2) return centred_on(bounds[1]);
  return centred_on(bounds[2]);
}
