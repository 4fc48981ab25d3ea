// A temporary folder for a benchmark that works on files: it holds the
// benchmark's pictures and serves as the application data folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/globals.h"
#include "common/profile.h"

namespace benchphoto {

// Makes /tmp/<prefix>.XXXXXX with its "Veldra Rating" inside and points
// APPDATA at it; removes it with everything in it at the end. A benchmark's
// set of files derives from it.
struct TempAppData {
  std::string dir;

  explicit TempAppData(const char* prefix = "veldra_bench") {
    std::string templ = std::string("/tmp/") + prefix + ".XXXXXX";
    made_ = mkdtemp(&templ[0]) != nullptr;
    dir = made_ ? templ : "/tmp";
    std::filesystem::create_directories(dir + "/Veldra Rating");
    setenv("APPDATA", dir.c_str(), 1);
  }
  ~TempAppData() {
    std::error_code ec;
    if (made_) std::filesystem::remove_all(dir, ec);  // never /tmp itself
  }
  TempAppData(const TempAppData&) = delete;
  TempAppData& operator=(const TempAppData&) = delete;

 private:
  bool made_ = false;
};

// The same for a benchmark that runs the viewer's code: `theappdata` points
// at the folder too, and the viewer's profile is taken.
struct ViewerAppData : TempAppData {
  explicit ViewerAppData(const char* prefix = "veldra_bench") : TempAppData(prefix) {
    theappdata = dir;
    set_program_profile(&viewer_profile);
  }
};

}  // namespace benchphoto
