// A temporary folder for a benchmark that runs the rating bridge: it holds
// the benchmark's pictures and serves as the application data folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/globals.h"
#include "common/profile.h"

namespace benchphoto {

// Makes the folder with its "Veldra Rating" inside, points APPDATA at it and
// takes the viewer's profile; returns the folder.
inline std::string viewer_appdata_folder() {
  char templ[] = "/tmp/veldra_bench.XXXXXX";
  const std::string dir = mkdtemp(templ) ? templ : "/tmp";
  std::filesystem::create_directories(dir + "/Veldra Rating");
  setenv("APPDATA", dir.c_str(), 1);
  theappdata = dir;
  set_program_profile(&viewer_profile);
  return dir;
}

}  // namespace benchphoto
