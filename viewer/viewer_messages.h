// The viewer's own reports beside the catalogue: the fixed English SDL
// texts, the refusals of over-long paths, and the error exit of `main`.
#pragma once

enum ExtraMessage {
  ArgumentTooLong,       // parameter file path beyond 255 characters
  WorkingDirUnusable,    // working directory unreadable or beyond 255 characters
  PathofImagesTooLong,   // PathofImages with its '/' beyond 255 characters
  ImagePathTooLong,      // an image path beyond 255 characters
  RatingCsvNotWritten,   // the rating CSV could not be rewritten, the old one stands
  RatingCsvDamaged,      // rewriting it in place failed and the old one could not be put back
};

// The text of an extra message in `language` (0 German, else English).
const char* extra_text(int language, ExtraMessage id);

// One formatted write of the extra message `id` (an ExtraMessage) in
// `language` to the message file. An int, not the enum: va_start is
// undefined after a parameter that argument promotion changes.
void write_extra(int language, int id, ...);

// One formatted write of a fixed text to the message file.
void write_fixed(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A status message of the running viewer: opens the message file with
// `mode` ("wt" replaces the previous status, "at" appends), writes catalogue
// message `number` in the current Language, closes the file and rewrites
// the ready flag file.
void status_message(const char* mode, int number, ...);

// Which libraries are running, so that every error exit ends them.
extern bool sdl_started;
extern bool ttf_started;

// Error exit of `main`: ready flag file, SDL2_ttf and SDL ended when they
// run, status 1. The message has been written before.
[[noreturn]] void viewer_error_exit();
