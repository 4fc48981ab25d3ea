// The thin operating-system layer: everything the programs need from the
// system that is not plain C++ goes through these calls.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up on PATH when it holds no '/') with the given
// arguments, no shell involved. When stdout_path is not null the program's
// standard output goes into that file (created or truncated). Waits for the
// program and returns its exit status; non-zero when it could not be
// started or died from a signal.
int run_program(const std::vector<std::string>& argv, const char* stdout_path = nullptr);

// Writes the names of the entries of `folder` into `list_file`, one per line
// ending in '\n', sorted case-insensitively (ASCII) with byte order breaking
// ties. Names beginning with '.' and names holding a line end are left out.
// A folder that does not exist or cannot be read gives an empty list file.
// Returns false only when the list file itself cannot be written.
bool write_listing(const std::string& folder, const std::string& list_file);

// Renames `from` to `to`, never replacing an existing `to`. Returns 0 on
// success, -1 (errno set) otherwise.
int rename_noreplace(const char* from, const char* to);

// Creates one folder level (mode 0777, umask applies). Returns 0 on success.
int make_dir(const char* path);

// True when something (of any kind) is at `path`.
bool path_exists(const std::string& path);

// True when `path` names a directory.
bool is_directory(const std::string& path);

// The current working directory ("" when it cannot be read).
std::string working_directory();

// The base of the application data folder: $APPDATA, else $XDG_CONFIG_HOME,
// else $HOME/.config (empty values count as unset).
std::string appdata_base();

// "<appdata_base>/Veldra Rating".
std::string appdata_folder();

// When the application data folder does not exist, prints one line to
// standard error naming it and how to create it, and ends the process with
// status 1. Otherwise returns the base (the programs' `theappdata`).
std::string require_appdata_folder();

// The exiftool to run: "<working directory>/exiftool" when that file can be
// opened, else the first executable "exiftool" on PATH, else "".
std::string find_exiftool(const std::string& working_dir);

// Text-mode character reads: a CR directly followed by LF arrives as one
// '\n', so files written on Windows read like native ones. A lone CR stays.
int text_getc(std::FILE* file);
int text_getc(std::istream& in);

}  // namespace platform
