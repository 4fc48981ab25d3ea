// Line and string routines.
#include "common/line_string.h"

#include <cstring>

#include "platform/platform.h"

// buffer needs max + 1 bytes, since the terminator goes at buffer[max] when the line fills it; the
// rest of a longer line stays unread for the next call.
int getline(std::FILE* file, char* buffer, int max) {
  int count = 0;
  while (count < max) {
    int c = platform::text_getc(file);
    if (c == EOF || c == '\n') break;
    buffer[count++] = static_cast<char>(c);
  }
  buffer[count] = '\0';
  return count;
}

const char* strrstr(const char* string, const char* pattern) {
  const char* last = nullptr;
  // Searching again from hit + 1 lets matches overlap: "aaa" with "aa" gives the hit at index 1.
  for (const char* hit = std::strstr(string, pattern); hit; hit = std::strstr(hit + 1, pattern)) {
    last = hit;
    // An empty pattern matches at the terminator itself; stopping there keeps hit + 1 from running
    // past the string.
    if (*hit == '\0') break;
  }
  return last;
}

char* strrstr(char* string, const char* pattern) {
  return const_cast<char*>(strrstr(static_cast<const char*>(string), pattern));
}

char* strrreplace(const char* source, const char* pattern, const char* replacement,
                  char* destination, std::size_t destination_size) {
  std::string result;
  bool found = strrreplace(std::string(source), std::string(pattern), std::string(replacement), result);
  // The check counts the terminator: "ab" needs a destination_size of at least 3.
  if (result.size() + 1 > destination_size) {
    if (destination_size > 0) destination[0] = '\0';
    return nullptr;
  }
  std::memcpy(destination, result.c_str(), result.size() + 1);
  return found ? destination : nullptr;
}

bool strrreplace(const std::string& source, const std::string& pattern,
                 const std::string& replacement, std::string& destination) {
  // An empty pattern counts as absent, since strrstr would otherwise match it at the terminator.
  const char* hit = pattern.empty() ? nullptr : strrstr(source.c_str(), pattern.c_str());
  if (!hit) {
    destination = source;
    return false;
  }
  std::size_t at = static_cast<std::size_t>(hit - source.c_str());
  destination = source.substr(0, at) + replacement + source.substr(at + pattern.size());
  return true;
}
