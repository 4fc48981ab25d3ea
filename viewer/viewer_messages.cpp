// The viewer's own reports beside the catalogue, and the error exit of `main`.
#include "viewer/viewer_messages.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"

bool sdl_started = false;
bool ttf_started = false;

namespace {

// The array below is indexed by ExtraMessage, so its entries must keep the enum's order.
struct ExtraEntry {
  const char* german;
  const char* english;
};

// Same style as the catalogue: one format each, the same conversions in both.
const ExtraEntry extra_entries[] = {
    {"Der Pfad der Parameterdatei ist laenger als 255 Zeichen, Abbruch!\n",
     "The path of the parameter file is longer than 255 characters, breaking!\n"},
    {"Das Arbeitsverzeichnis ist nicht lesbar oder laenger als 255 Zeichen, Abbruch!\n",
     "The working directory cannot be read or is longer than 255 characters, breaking!\n"},
    {"PathofImages = %s ist mit abschliessendem / laenger als 255 Zeichen, Abbruch!\n",
     "PathofImages = %s is longer than 255 characters with its final /, breaking!\n"},
    {"Der Bildpfad %s ist laenger als 255 Zeichen, Abbruch!\n",
     "The image path %s is longer than 255 characters, breaking!\n"},
    {"Die Datei %s konnte nicht geschrieben werden, die bisherige Fassung bleibt erhalten!\n",
     "The file %s could not be written, its previous version is kept!\n"},
    {"Die Datei %s konnte nicht geschrieben und die bisherige Fassung nicht wiederhergestellt "
     "werden, bitte pruefen!\n",
     "The file %s could not be written and its previous version could not be restored, please "
     "check it!\n"},
};

}  // namespace

const char* extra_text(int language, ExtraMessage id) {
  // The id is used as the index directly. For example, RatingCsvDamaged, the sixth enumerator,
  // selects the sixth entry.
  const ExtraEntry& e = extra_entries[id];
  return language == 0 ? e.german : e.english;
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
void write_extra(int language, int id, ...) {
  // When the message file could not be opened, the message is dropped without any sign.
  if (!messagefile) return;
  va_list args;
  va_start(args, id);
  // The caller's arguments must match the entry's conversions. For example, PathofImagesTooLong
  // and the two rating-CSV messages take one C string, and ArgumentTooLong takes none.
  std::vfprintf(messagefile, extra_text(language, static_cast<ExtraMessage>(id)), args);
  va_end(args);
}

void status_message(const char* mode, int number, ...) {
  // Formatted once: the message file holds it, and the tests' message log
  // (VELDRA_MESSAGE_LOG, unset in normal use) keeps every one in order,
  // since the file holds only the latest.
  char text[1024];
  va_list args;
  va_start(args, number);
  std::vsnprintf(text, sizeof text, getmess(Language, number), args);
  va_end(args);

  // On return messagefile is always nullptr, whether or not the open succeeded. A write_extra or
  // write_fixed call after this writes nothing until the file is opened again.
  if (messagefile) std::fclose(messagefile);
  messagefile = std::fopen(appdata_path(program_profile().message_file).c_str(), mode);
  if (messagefile) {
    std::fputs(text, messagefile);
    std::fclose(messagefile);
    messagefile = nullptr;
  }
  // The ready flag is rewritten even when the message file could not be opened.
  make_readyflag();

  // Being static, the variable is read only on the first call. A later change to the environment
  // is not seen.
  static const char* log = std::getenv("VELDRA_MESSAGE_LOG");
  if (log && *log) {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::fputs(text, f);
      std::fclose(f);
    }
  }
}

void write_fixed(const char* format, ...) {
  if (!messagefile) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(messagefile, format, args);
  va_end(args);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The ready flag is written first. TTF is ended before SDL, the reverse of the order they start.
// std::exit does not run the destructors of the callers' locals.
void viewer_error_exit() {
  make_readyflag();
  if (ttf_started) TTF_Quit();
  if (sdl_started) SDL_Quit();
  std::exit(1);
}
