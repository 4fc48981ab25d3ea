// The note dialog's editing rules.
#include "viewer/note_edit.h"

namespace {

bool printable_latin1(unsigned long code) {
  return (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF);
}

}  // namespace

std::string latin1_from_utf8(const std::string& utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length;
    unsigned long code;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      ++i;  // a stray continuation byte or an invalid lead byte
      continue;
    }
    std::size_t k = 1;
    for (; k < length && i + k < utf8.size(); ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (k < length) {
      i += k;  // cut short: drop what was read, look at the byte that broke it
      continue;
    }
    i += length;
    // Three and four bytes only ever spell code points past Latin-1 or
    // overlong forms; neither is kept.
    if (length <= 2 && printable_latin1(code)) out += static_cast<char>(code);
  }
  return out;
}

NoteEdit start_note_edit(const std::string& given) {
  NoteEdit edit;
  edit.given = given;
  edit.text = given.substr(0, kNoteLimit);
  return edit;
}

void note_type(NoteEdit& edit, const std::string& latin1) {
  if (edit.text.size() >= kNoteLimit || latin1.empty()) return;
  edit.text += latin1.substr(0, kNoteLimit - edit.text.size());
  edit.edited = true;
}

void note_backspace(NoteEdit& edit) {
  if (edit.text.empty()) return;
  edit.text.pop_back();
  edit.edited = true;
}

std::string note_answer(const NoteEdit& edit, bool saved) {
  return saved && edit.edited ? edit.text : edit.given;
}
