// What every fuzz target shares: a scratch folder with an application data
// folder, the program profile, and exits of the code under test caught
// instead of ending the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ProgramProfile;

namespace fuzzsupport {

// Set-up done once per process: a scratch folder (under $TMPDIR, else
// /dev/shm when it exists) holding "appdata/Veldra Rating", "in" and an empty "cwd" that
// becomes the working directory; APPDATA and `theappdata` point at it; the
// profile is installed. Returns the scratch folder.
const std::string& start(const ProgramProfile& profile);

// The scratch folder's parts.
std::string appdata_folder();   // ".../appdata/Veldra Rating"
std::string input_folder();     // ".../in"
std::string working_folder();   // ".../cwd"

// A message file on /dev/null when none is open, so that messages are
// formatted and written as in a run.
void open_message_file();

// Runs fn. An exit() inside it (a fatal path of the code under test) ends
// fn and gives the exit status; -1 when fn returned.
template <class Fn>
int catching_exit(Fn fn);

void write_file(const std::string& path, const uint8_t* data, std::size_t size);
// A read stream over `bytes` (kept alive by the caller until it is closed);
// /dev/null for none, which fmemopen refuses.
std::FILE* open_bytes(std::vector<char>& bytes);
std::string read_file(const std::string& path);
// Names in `folder` other than "." and "..", sorted.
std::vector<std::string> names_in(const std::string& folder);
// Nothing left behind by a pair load or split: the application data and
// working folders empty, the input folder holding only the input file.
void check_only_input_left();

// Watches the largest single heap request while it is on.
void watch_allocations(bool on);
std::size_t largest_allocation();

// A broken property: prints what and where, then aborts (a finding).
[[noreturn]] void fail(const char* what, const char* file, int line);

// ---- implementation of catching_exit ----
struct ProcessExit {
  int status;
};
void set_catching(bool on);

template <class Fn>
int catching_exit(Fn fn) {
  set_catching(true);
  try {
    fn();
  } catch (const ProcessExit& e) {
    set_catching(false);
    return e.status;
  }
  set_catching(false);
  return -1;
}

}  // namespace fuzzsupport

#define FUZZ_CHECK(cond) \
  do { \
    if (!(cond)) fuzzsupport::fail(#cond, __FILE__, __LINE__); \
  } while (0)
