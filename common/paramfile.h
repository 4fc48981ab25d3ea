// The parameter file reader.
#pragma once

#include <istream>

enum MissingKeyMode {
  KEY_REQUIRED = 0,
  KEY_REQUIRED_SHORT = 1,
  KEY_DEFAULT_WARN = 2,
  KEY_DEFAULT_SILENT = 3,
};

// Longest accepted line, and the size of the reader's buffers.
constexpr int MYMAXCHAR = 255;

int read_int(std::istream& stream, const char* key, int min, int max, int def, int mode);

// dst must hold at least MYMAXCHAR + 1 bytes.
void read_char(std::istream& stream, const char* key, char* dst, const char* def, int mode);

// `line` when it begins with `key` followed by a blank or '=', else null.
char* paramatch(char* line, const char* key);

// Removes every blank (0x20) in place; returns the new length.
int del_str_blanks(char* string);
