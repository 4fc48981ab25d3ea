/*
 * Fills a SorterSettings from the parameter stream with one read call per key, each with its range
 * and default, and stores Language in the global first so that every later reader message uses
 * that language. subfolder_name turns a Subfolder code into the name of the rated folder.
 */
#include "sorter/settings.h"

#include "common/globals.h"
#include "common/paramfile.h"

void read_settings(std::istream& params, SorterSettings& s) {
  // While Language itself is read the global is still 0, so the reader's
  // messages about it come in German.
  Language = read_int(params, "Language", 0, 1, 1, KEY_DEFAULT_WARN);
  s.VerboseMode = read_int(params, "VerboseMode", 0, 2, 1, KEY_DEFAULT_WARN);
  // Holds a value of up to MYMAXCHAR characters plus its terminator; read_char puts the default
  // "./" here when the key is missing.
  char path[MYMAXCHAR + 1];
  read_char(params, "PathofImages", path, "./", KEY_DEFAULT_WARN);
  s.PathofImages = path;
  s.Subfolder = read_int(params, "Subfolder", 0, 5, 1, KEY_DEFAULT_WARN);
  s.Sort_org = read_int(params, "Sort_org", 0, 4, 0, KEY_DEFAULT_WARN);
  s.Sort_za = read_int(params, "Sort_za", 0, 1, 0, KEY_DEFAULT_WARN);
  s.Sort_zlr = read_int(params, "Sort_zlr", 0, 1, 0, KEY_DEFAULT_WARN);
  s.Sort_zs = read_int(params, "Sort_zs", 0, 1, 0, KEY_DEFAULT_WARN);
  s.Sort_ze_mpo = read_int(params, "Sort_ze_mpo", 0, 1, 0, KEY_DEFAULT_WARN);
  s.LowerThreshold = read_int(params, "LowerThreshold", 0, 5, 0, KEY_DEFAULT_WARN);
  s.UpperThreshold = read_int(params, "UpperThreshold", 0, 5, 1, KEY_DEFAULT_WARN);
  s.MovingOption = read_int(params, "MovingOption", 0, 6, 0, KEY_DEFAULT_WARN);
}

const char* subfolder_name(int subfolder) {
  switch (subfolder) {
    case FolderZa: return "za";
    case FolderZl: return "zl";
    case FolderZs: return "zs";
    case FolderZeMpo: return "ze_mpo";
    // Codes 0 and 1 give the empty name, as does any code outside the enum.
    default: return "";
  }
}
