// The note dialog's editing rules, apart from any window so that they can be
// tested alone. Notes are Latin-1 bytes; an edit holds at most
// kNoteLimit of them, the limit the viewer reads back.
#pragma once

#include <cstddef>
#include <string>

#include "viewer/note_answer.h"

// The Latin-1 bytes of UTF-8 text. Characters outside Latin-1, control
// characters (C0, DEL, C1) and malformed bytes are dropped: a note is one
// line of printable text.
std::string latin1_from_utf8(const std::string& utf8);

struct NoteEdit {
  std::string given;    // the note handed to the dialog, whole
  std::string text;     // what the field shows and edits: at most kNoteLimit bytes
  bool edited = false;  // text has been changed by typing or Backspace
};

// The field starts with the given note; a longer one shows its first
// kNoteLimit bytes.
NoteEdit start_note_edit(const std::string& given);

// Appends Latin-1 text up to the limit; what does not fit is refused.
void note_type(NoteEdit& edit, const std::string& latin1);

// Removes the last byte, if any.
void note_backspace(NoteEdit& edit);

// The answer the dialog writes. A cancel, and a save without any change,
// give the given note whole, so that a note longer than the limit is only
// ever shortened by a real edit.
std::string note_answer(const NoteEdit& edit, bool saved);
