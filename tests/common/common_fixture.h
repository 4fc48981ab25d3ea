// A temporary application data folder with an open message file, under the
// profile of one program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/globals.h"
#include "common/profile.h"
#include "tests/support/test_support.h"

class CommonEnv {
 public:
  explicit CommonEnv(const ProgramProfile& profile, int language = 1) {
    setenv("APPDATA", dir.path().c_str(), 1);
    testsupport::make_dirs(dir / "Veldra Rating");
    theappdata = dir.path();
    set_program_profile(&profile);
    Language = language;
    messagefile = std::fopen(appdata_path(profile.message_file).c_str(), "w");
  }
  ~CommonEnv() {
    if (messagefile) std::fclose(messagefile);
    messagefile = nullptr;
  }
  std::string file(const char* name) const { return testsupport::read_file(appdata_path(name)); }
  bool exists(const char* name) const { return testsupport::file_exists(appdata_path(name)); }
  // What has been written to the open message file so far.
  std::string messages() const {
    if (messagefile) std::fflush(messagefile);
    return file(program_profile().message_file);
  }
  testsupport::TempDir dir;
};
