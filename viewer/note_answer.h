// The note dialog's answer file: the edited note comes back through it.
#pragma once

#include <string>

// The longest note the dialog hands back after an edit.
constexpr std::size_t kNoteLimit = 255;

// Takes the answer file at `path`, when it can be opened: its first line
// (CR LF counts as one line end) becomes `note`, cut to its first 255
// characters, and the file is deleted. A first line equal to `note` as it
// stands leaves `note` whole: that is a note handed back unchanged (a
// cancelled dialog), which may be longer than 255 characters. Returns false
// when the file cannot be opened; `note` is then unchanged.
bool read_note_answer(const std::string& path, std::string& note);
