// The application data folder and the exiftool lookup.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

// Gives "" both when the variable is unset and when it is set to an empty value, so callers treat
// the two the same.
static std::string env_value(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : "";
}

// Each later variable is consulted only when the one before it gave "". With HOME also unset, the
// result is the relative path "/.config", which begins at the root.
std::string appdata_base() {
  std::string base = env_value("APPDATA");
  if (base.empty()) base = env_value("XDG_CONFIG_HOME");
  if (base.empty()) base = env_value("HOME") + "/.config";
  return base;
}

std::string appdata_folder() { return appdata_base() + "/Veldra Rating"; }

// Only the folder's existence is checked, not whether it can be written. What is returned is the
// base, not the folder that was checked.
std::string require_appdata_folder() {
  std::string folder = appdata_folder();
  if (!is_directory(folder)) {
    std::fprintf(stderr,
                 "The application data folder \"%s\" does not exist; create it (mkdir -p \"%s\") "
                 "and start again.\n",
                 folder.c_str(), folder.c_str());
    std::exit(1);
  }
  return appdata_base();
}

static bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static bool is_executable_file(const std::string& path) {
  return is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

std::string find_program(const std::string& name) {
  // A name with any '/' is taken as a path as it stands, relative ones included, and is never
  // searched for on PATH.
  if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : "";
  std::string path = env_value("PATH");
  size_t start = 0;
  // An empty PATH entry means the working directory. "/bin::/usr/bin" tries /bin, then ., then
  // /usr/bin; a PATH that is unset or empty tries only ".".
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

std::string find_exiftool(const std::string& working_dir) {
  std::string local = working_dir;
  if (local.empty() || local.back() != '/') local += '/';
  local += "exiftool";
  // The local copy only has to be a regular file that can be opened for reading, not an executable
  // one. The PATH copy must be executable.
  if (is_regular_file(local)) {
    if (FILE* f = std::fopen(local.c_str(), "r")) {
      std::fclose(f);
      return local;
    }
  }
  return find_program("exiftool");
}

}  // namespace platform
