// Writing a typed rating into its image.
#pragma once

#include "viewer/viewer.h"

// Message numbers of the viewer's own reports on ratings and notes.
enum : int {
  kRatingNotWritten = 1920,      // the rating could not be written into the image
  kNoteDialogNotStarted = 1921,  // the note dialog program could not be started
  kScratchFileLeft = 1930,       // exiftool's scratch file beside the image blocks writes
};

// When a rating key was typed in this pass: writes the rating into the
// image shown when it was typed and reports it. When the write fails the
// image keeps its rating: the table (and the shown rating, while that image
// is shown) take what the file holds, read back (-1 when unknown), and a
// scratch file of exiftool beside the image, which makes every write to it
// fail, is named in a second message.
void write_typed_rating(Viewer& viewer);
