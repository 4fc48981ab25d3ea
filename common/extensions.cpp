/*
 * Accepts a name when its text from the last '.' exactly matches one table entry, so "a.jpg.bak"
 * is rejected and a name without a dot fails.
 */
#include "common/extensions.h"

#include <cstring>

bool accepted_extension(const char* name) {
  static const char* const accepted[] = {".jpg", ".JPG", ".jpeg", ".JPEG", ".tif", ".TIF",
                                         ".tiff", ".TIFF", ".arw", ".ARW", ".dng", ".DNG",
                                         ".cr2", ".CR2", ".mpo", ".MPO"};
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* extension : accepted)
    if (std::strcmp(dot, extension) == 0) return true;
  return false;
}
