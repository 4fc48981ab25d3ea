// The viewer's settings: the twelve keys of the parameter file.
#include "viewer/settings.h"

#include "common/globals.h"
#include "common/paramfile.h"

void read_settings(std::istream& parameters, ViewerSettings& s) {
  // Language is still 0 while its own key is read: messages about it are German.
  Language = read_int(parameters, "Language", 0, 1, 1, KEY_DEFAULT_WARN);
  s.VerboseMode = read_int(parameters, "VerboseMode", 0, 2, 1, KEY_DEFAULT_WARN);
  char path[MYMAXCHAR + 1];
  read_char(parameters, "PathofImages", path, "./", KEY_DEFAULT_WARN);
  s.PathofImages = path;
  s.Subfolder = read_int(parameters, "Subfolder", 0, 5, 1, KEY_DEFAULT_WARN);
  s.StartwithImage = read_int(parameters, "StartwithImage", 1, 9999, 1, KEY_DEFAULT_WARN);
  s.AutoPlay = read_int(parameters, "AutoPlay", 0, 59, 1, KEY_DEFAULT_WARN);
  s.MinRating = read_int(parameters, "MinRating", 0, 5, 1, KEY_DEFAULT_WARN);
  s.GhostBustUse = read_int(parameters, "GhostBustUse", 0, 1, 0, KEY_DEFAULT_WARN);
  s.DisplayMode = read_int(parameters, "DisplayMode", 1, 8, 1, KEY_DEFAULT_WARN);
  s.Display_A = read_int(parameters, "Display_A", 1, 4, 1, KEY_DEFAULT_WARN);
  s.Display_B = read_int(parameters, "Display_B", 1, 4, 2, KEY_DEFAULT_WARN);
  s.FirstLineIndex = read_int(parameters, "FirstLineIndex", 0, 1, 1, KEY_DEFAULT_WARN);
}

bool complete_pathofimages(std::string& path) {
  // An empty value stays empty: the listing then finds nothing and says so.
  if (path.empty() || path.back() == '/') return true;
  if (path.size() + 1 > 255) return false;
  path += '/';
  return true;
}
