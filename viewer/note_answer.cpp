// The note dialog's answer file.
#include "viewer/note_answer.h"

#include <cstdio>
#include <fstream>

#include "platform/platform.h"

bool read_note_answer(const std::string& path, std::string& note) {
  // A folder of that name would read as an empty note in every pass.
  if (platform::is_directory(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  int c;
  while ((c = platform::text_getc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  in.close();
  std::remove(path.c_str());
  if (line != note) note = line.substr(0, kNoteLimit);
  return true;
}
