// The note dialog's answer file on any bytes.
#include <cstring>

#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "viewer/note_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(viewer_profile);
  const std::string path = fuzzsupport::appdata_folder() + "/rating_notice.txt";
  fuzzsupport::write_file(path, data, size);

  const std::string before = "old note";
  std::string note = before;
  FUZZ_CHECK(read_note_answer(path, note));
  // An edit is cut to 255 characters; a note handed back unchanged stays.
  FUZZ_CHECK(note.size() <= kNoteLimit || note == before);
  FUZZ_CHECK(note.find('\n') == std::string::npos);
  // The note is the start of the file: only a line end is left out.
  FUZZ_CHECK(note.size() <= size && std::memcmp(data, note.data(), note.size()) == 0);
  FUZZ_CHECK(fuzzsupport::names_in(fuzzsupport::appdata_folder()).empty());
  // No answer left: nothing to take.
  FUZZ_CHECK(!read_note_answer(path, note));
  return 0;
}
