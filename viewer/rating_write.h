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
// image shown when it was typed. When the write fails the image keeps its
// rating: the table (and the shown rating, while that image is shown) take
// what the file holds, read back (-1 when unknown). The report waits for
// report_typed_rating.
void write_typed_rating(Viewer& viewer);

// Publishes the report of the rating written last, if it has not been:
// 1097, or 1920 for a failed write (followed by the name of a scratch file
// of exiftool beside the image, which makes every write to it fail). "wt"
// replaces the message file, "at" appends, so that a move's report in the
// same pass does not hide it.
void report_typed_rating(Viewer& viewer, const char* mode);
