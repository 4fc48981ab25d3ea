// The note dialog: a program of its own that edits the note of the shown
// image and hands it back through an answer file.
#pragma once

#include <string>

#include "viewer/viewer.h"

// The dialog program: "rating_notice" beside the viewer's executable, else
// on PATH; "" when there is none.
std::string note_dialog_program();

// Starts the dialog for the image on the screen and waits for it to end.
// Note pending is set when it has left an answer; a dialog that cannot be
// started is reported in the message file and leaves navigation free.
void open_note_dialog(Viewer& viewer);

// Takes an answer the dialog left as the note of the image it was opened
// for (an answer no dialog of this run left: of the current image), and
// ends note pending.
void take_note_answer(Viewer& viewer);
