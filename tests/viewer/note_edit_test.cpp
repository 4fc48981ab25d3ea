// The note dialog's editing rules: what typed text becomes, the limit, and
// which answer a save or a cancel gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/note_edit.h"

namespace {

struct Conversion {
  const char* utf8;
  const char* latin1;
};

TEST(NoteEdit, TypedTextBecomesPrintableLatin1) {
  const Conversion cases[] = {
      {"sharp", "sharp"},
      {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},    // e acute, two bytes each
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},      // the ends of the upper half
      {"\xE2\x82\xAC" "5", "5"},             // the euro sign lies outside Latin-1
      {"\xC4\x80x", "x"},                    // U+0100, the first past it
      {"\xF0\x9F\x98\x80x", "x"},            // four bytes
      {"a\tb\nc\rd\x7F", "abcd"},            // control characters
      {"\xC2\x85\xC2\x9F", ""},              // C1 controls
      {"\xC0\xA0\xE0\x81\x81", ""},          // overlong forms of ' ' and 'A'
      {"\x80z\xFF", "z"},                    // stray bytes
      {"\xC3", ""},                          // cut short at the end
      {"\xC3" "A\xE2\x82" "B", "AB"},        // cut short by a plain character
  };
  for (const Conversion& c : cases) EXPECT_EQ(latin1_from_utf8(c.utf8), c.latin1) << c.utf8;
}

// Steps: "\b" is Backspace, anything else is typed (already Latin-1).
struct Editing {
  const char* what;
  std::string given;
  std::vector<std::string> steps;
  std::string shown;   // the field after the steps
  std::string saved;   // the answer after Enter
};

std::string letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(NoteEdit, EditsAndAnswers) {
  const std::string long_note = letters(300);
  const std::vector<Editing> cases = {
      {"typing and Backspace", "sharp", {"\b", "\b", " day"}, "sha day", "sha day"},
      {"Backspace past the start", "ab", {"\b", "\b", "\b", "c"}, "c", "c"},
      {"emptied", "sharp", {"\b", "\b", "\b", "\b", "\b"}, "", ""},
      {"Backspace on an empty note", "", {"\b"}, "", ""},
      {"typing stops at the limit", letters(250), {"VWXYZ+more"}, letters(250) + "VWXYZ",
       letters(250) + "VWXYZ"},
      {"a full note refuses typing", letters(255), {"x"}, letters(255), letters(255)},
      {"a long note unedited stays whole", long_note, {}, long_note.substr(0, 255), long_note},
      {"a long note refuses typing and stays whole", long_note, {"x"}, long_note.substr(0, 255),
       long_note},
      {"a long note edited is the shown part edited", long_note, {"\b", "x", "y"},
       long_note.substr(0, 254) + "x", long_note.substr(0, 254) + "x"},
  };
  for (const Editing& c : cases) {
    NoteEdit edit = start_note_edit(c.given);
    for (const std::string& step : c.steps) {
      if (step == "\b") note_backspace(edit);
      else note_type(edit, step);
    }
    EXPECT_EQ(edit.text, c.shown) << c.what;
    EXPECT_LE(edit.text.size(), kNoteLimit) << c.what;
    EXPECT_EQ(note_answer(edit, true), c.saved) << c.what;
    EXPECT_EQ(note_answer(edit, false), c.given) << c.what << ": a cancel gives the note as given";
  }
}

}  // namespace
