// Catalogue lookup, message writing, ready flag and the fatal exits.
#include "common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/globals.h"
#include "common/profile.h"
#include "platform/platform.h"

char* getmess(int language, int number) {
  static char m[256];
  // An unknown language returns whatever text the last lookup left in the buffer.
  if (language != 0 && language != 1) return m;

  const ProgramProfile& p = program_profile();
  // A linear search, so the first entry with the number wins; snprintf cuts any text longer than
  // 255 characters.
  for (std::size_t i = 0; i < p.catalogue_size; ++i) {
    const MessageEntry& e = p.catalogue[i];
    if (e.number != number) continue;
    std::snprintf(m, sizeof m, "%s", language == 0 ? e.german : e.english);
    return m;
  }
  if (language == 0)
    std::snprintf(m, sizeof m, "Message wurde nicht gefunden, bitte Fehler Nr. %d melden.\n", number);
  else
    std::snprintf(m, sizeof m, "Message not found, please report error number %d\n", number);
  return m;
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
void write_message(int number, ...) {
  if (!messagefile) return;
  va_list args;
  va_start(args, number);
  // The catalogue text is the format, so each caller must pass exactly the values its conversions
  // read.
  std::vfprintf(messagefile, getmess(Language, number), args);
  va_end(args);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

void make_readyflag() {
  std::string path = appdata_path(program_profile().readyflag_file);
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputc(' ', f);
    std::fclose(f);
  }
}

void message_handover() {
  const ProgramProfile& p = program_profile();
  if (messagefile) {
    // Closing first flushes the .tmp file before it is renamed, and nulling the handle makes later
    // write_message calls do nothing.
    std::fclose(messagefile);
    messagefile = nullptr;
  }
  if (p.published_file) {
    std::string tmp = appdata_path(p.message_file);
    std::string txt = appdata_path(p.published_file);
    // The old published file goes first, since rename_noreplace is called to move the .tmp file
    // only onto a free name.
    std::remove(txt.c_str());
    platform::rename_noreplace(tmp.c_str(), txt.c_str());
  }
  // The ready flag comes after publishing, so the file is in place when the flag is written.
  make_readyflag();
}

void fatal_exit() {
  if (program_profile().fatal_hands_over) {
    message_handover();
  } else {
    make_readyflag();
  }
  std::exit(1);
}
