/*
 * Sets up, once per process, the scratch folder tree that every fuzz target runs in, turns an
 * exit() of the code under test into a C++ exception while catching is on, and records the largest
 * heap request through the sanitizer's malloc hook. start must run first: the folder helpers build
 * their paths from scratch_root, which stays empty until then. watch_allocations resets the
 * maximum when it is turned on, and on_malloc updates it only while watching is set.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

#include "common/globals.h"
#include "common/profile.h"
#include "platform/platform.h"

namespace {

// Empty until start has run; start returns at once when it is set, so the set-up happens only
// once.
std::string scratch_root;
bool catching = false;
// Atomic because the malloc hook runs on whichever thread allocates.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};

void on_malloc(const volatile void*, std::size_t size) {
  if (!watching) return;
  std::size_t seen = largest.load();
  // On a failed exchange `seen` is reloaded with the current maximum, so the loop ends once size
  // is no longer larger: with 300 recorded and requests of 500 and 400 racing, 500 stays.
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}
void on_free(const volatile void*) {}

void make_dir(const std::string& path) {
  // A failed make is accepted when the path is already a directory, so a folder that already
  // exists does not abort.
  if (platform::make_dir(path.c_str()) != 0 && !platform::is_directory(path)) {
    std::fprintf(stderr, "fuzz: cannot create %s\n", path.c_str());
    std::abort();
  }
}

}  // namespace

// Linked with -Wl,--wrap=exit: exit() of the code under test throws to
// catching_exit; everywhere else (libFuzzer's own exits) it exits.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  // The throw unwinds only to catching_exit, which sets and clears this flag around its call.
  if (catching) throw fuzzsupport::ProcessExit{status};
  __real_exit(status);
}

namespace fuzzsupport {

const std::string& start(const ProgramProfile& profile) {
  if (!scratch_root.empty()) return scratch_root;
  // $TMPDIR first: scripts/fuzz points it at a folder it removes afterwards.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir && *tmpdir ? tmpdir : platform::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/veldra-fuzz.XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  scratch_root = buffer.data();
  make_dir(scratch_root + "/appdata");
  make_dir(appdata_folder());
  make_dir(input_folder());
  make_dir(working_folder());
  setenv("APPDATA", (scratch_root + "/appdata").c_str(), 1);
  theappdata = scratch_root + "/appdata";
  // Relative paths used by the code under test then land in cwd, which check_only_input_left
  // expects to be empty afterwards.
  if (chdir(working_folder().c_str()) != 0) std::abort();
  set_program_profile(&profile);
  // The hook is installed last; it records nothing until watch_allocations(true).
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  return scratch_root;
}

std::string appdata_folder() { return scratch_root + "/appdata/Veldra Rating"; }
std::string input_folder() { return scratch_root + "/in"; }
std::string working_folder() { return scratch_root + "/cwd"; }

void open_message_file() {
  // Opened once and reused by later runs; it is not closed here.
  if (!messagefile) messagefile = std::fopen("/dev/null", "w");
}

void set_catching(bool on) { catching = on; }

void write_file(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

std::FILE* open_bytes(std::vector<char>& bytes) {
  if (bytes.empty()) return std::fopen("/dev/null", "r");
  return fmemopen(bytes.data(), bytes.size(), "r");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  // A file that cannot be opened yields an empty string.
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // Sorted so that the result does not depend on readdir's order.
  std::sort(names.begin(), names.end());
  return names;
}

void check_only_input_left() {
  FUZZ_CHECK(names_in(appdata_folder()).empty());
  // Exactly one entry: the input file that the target wrote.
  FUZZ_CHECK(names_in(input_folder()).size() == 1);
  FUZZ_CHECK(names_in(working_folder()).empty());
}

void watch_allocations(bool on) {
  // The maximum is reset only when watching is turned on, so after it is turned off,
  // largest_allocation still reports the watched window.
  if (on) largest = 0;
  watching = on;
}

std::size_t largest_allocation() { return largest.load(); }

void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz: %s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzzsupport
