// The parameter file reader: one key per call, scanned from the first line.
#include "common/paramfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"
#include "platform/platform.h"

namespace {

constexpr int LINE_SIZE = MYMAXCHAR + 1;

// Reads one line into buf (at most MYMAXCHAR characters). True when the read
// ended at a line end; false when the file ended first or the buffer filled.
bool read_param_line(std::istream& in, char* buf, int* count) {
  int n = 0;
  buf[0] = '\0';
  for (;;) {
    int c = platform::text_getc(in);
    if (c == EOF) break;
    if (c == '\n') {
      buf[n] = '\0';
      *count = n;
      return true;
    }
    if (n == MYMAXCHAR) {
      // A full buffer whose next character is not the line end.
      in.putback(static_cast<char>(c));
      break;
    }
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = '\0';
  *count = n;
  return false;
}

void rewind_stream(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::beg);
}

// The value of a matched line: after the first '=', up to the first '%'.
// Null when the line has no '='.
char* value_of(char* line) {
  char* eq = std::strchr(line, '=');
  if (!eq) return nullptr;
  char* value = eq + 1;
  if (char* comment = std::strchr(value, '%')) *comment = '\0';
  return value;
}

bool is_blank_value(const char* s) {
  for (; *s; ++s)
    if (!std::isspace(static_cast<unsigned char>(*s))) return false;
  return true;
}

// Decimal conversion as the runtime's: sign and digits, stopping at the
// first other character; no number at all counts as 0.
int to_int(const char* s) {
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (end == s) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

char* paramatch(char* line, const char* key) {
  const char* first = std::strstr(line, key);
  if (first != line) return nullptr;
  char next = line[std::strlen(key)];
  return (next == ' ' || next == '=') ? line : nullptr;
}

int del_str_blanks(char* string) {
  int length = static_cast<int>(std::strlen(string));
  int i = 0;
  while (i < length) {
    if (string[i] == ' ') {
      std::memmove(string + i, string + i + 1, static_cast<size_t>(length - i));
      --length;
    } else {
      ++i;
    }
  }
  string[length] = '\0';
  return length;
}

namespace {

// Scans the file from its first line for the line that holds `key` (with
// every blank removed first for integer keys). A line that is too long on
// the way is fatal. True with the line as read in `line`; false when the file
// ended first, `line_no` then being the number of the read that met the end.
bool find_key_line(std::istream& stream, const char* key, bool ignore_blanks, int too_long_head,
                   int too_long_line, char* line, int* line_no) {
  char copy[LINE_SIZE];
  rewind_stream(stream);
  for (*line_no = 1;; ++*line_no) {
    int count = 0;
    if (!read_param_line(stream, line, &count)) {
      if (count == MYMAXCHAR) {
        write_message(too_long_head);
        write_message(too_long_line, *line_no);
        fatal_exit();
      }
      return false;
    }
    std::memcpy(copy, line, LINE_SIZE);
    if (ignore_blanks) del_str_blanks(copy);
    if (paramatch(copy, key) == copy) return true;
  }
}

}  // namespace

int read_int(std::istream& stream, const char* key, int min, int max, int def, int mode) {
  const ReaderMessages& m = program_profile().reader;
  char line[LINE_SIZE];
  int line_no = 0;

  if (!find_key_line(stream, key, true, m.int_too_long_head, m.int_too_long_line, line, &line_no)) {
    switch (mode) {
      case KEY_REQUIRED:
        write_message(m.int_missing0_line, line_no);
        write_message(m.int_missing0_key, key);
        fatal_exit();
      case KEY_REQUIRED_SHORT:
        write_message(m.int_missing1);
        fatal_exit();
      case KEY_DEFAULT_WARN:
        write_message(m.int_missing2_line, line_no);
        write_message(m.int_missing2_key, key);
        write_message(m.int_missing2_default, key, def);
        make_readyflag();
        return def;
      default:
        std::exit(1);
    }
  }

  // The blank-free copy had '=' right after the key, so the line has one.
  char* value = value_of(line);
  if (!value || is_blank_value(value)) {
    write_message(m.int_empty_line, line_no);
    fatal_exit();
  }
  int number = to_int(value);
  if (number < min || number > max) {
    write_message(m.int_range_head);
    write_message(m.int_range_value, key, number);
    write_message(m.int_range_limits, min, max);
    fatal_exit();
  }
  return number;
}

void read_char(std::istream& stream, const char* key, char* dst, const char* def, int mode) {
  const ProgramProfile& p = program_profile();
  const ReaderMessages& m = p.reader;
  char line[LINE_SIZE];
  int line_no = 0;

  if (!find_key_line(stream, key, false, m.char_too_long_head, m.char_too_long_line, line, &line_no)) {
    switch (mode) {
      case KEY_REQUIRED:
        write_message(m.char_missing0_line, line_no);
        write_message(m.char_missing0_key, key);
        fatal_exit();
      case KEY_REQUIRED_SHORT:
        write_message(m.char_missing1);
        fatal_exit();
      case KEY_DEFAULT_WARN:
        write_message(m.char_missing2_line, line_no);
        write_message(m.char_missing2_key, key);
        write_message(m.char_missing2_default, key, def);
        make_readyflag();
        std::snprintf(dst, LINE_SIZE, "%s", def);
        return;
      case KEY_DEFAULT_SILENT:
        std::snprintf(dst, LINE_SIZE, "%s", def);
        return;
      default:
        if (messagefile) std::fprintf(messagefile, "%s, %d: error\n", p.source_name, p.source_line);
        fatal_exit();
    }
  }

  char* value = value_of(line);
  if (!value) {
    write_message(m.char_noequal_line, line_no);
    write_message(m.char_noequal_text);
    write_message(m.char_noequal_default, key, def);
    make_readyflag();
    std::snprintf(dst, LINE_SIZE, "%s", def);
    return;
  }
  while (*value == ' ') ++value;
  size_t len = std::strlen(value);
  while (len > 0 && value[len - 1] == ' ') value[--len] = '\0';
  std::snprintf(dst, LINE_SIZE, "%s", value);
}
