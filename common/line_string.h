// Line and string routines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Reads one line (up to '\n', which is consumed; CR LF counts as one line end)
// storing at most max characters plus the terminator. Returns the count,
// 0 for an empty line and at the end of the file.
int getline(std::FILE* file, char* buffer, int max);

// The last occurrence of pattern in string (overlaps count), or null.
const char* strrstr(const char* string, const char* pattern);
char* strrstr(char* string, const char* pattern);

// destination := source with its last `pattern` replaced by `replacement`.
// Returns destination, or null when pattern does not occur (destination then
// holds source unchanged). With a size, a result that would not fit is never
// cut: null is returned and destination is left empty.
char* strrreplace(const char* source, const char* pattern, const char* replacement,
                  char* destination, std::size_t destination_size);
bool strrreplace(const std::string& source, const std::string& pattern,
                 const std::string& replacement, std::string& destination);
