// Helpers shared by the tests: temporary folders, whole-file reads and
// writes, running a built program as a user would, and small test images.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR (or /tmp) removed with everything in it when
// the object goes away.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "veldra");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool file_exists(const std::string& path);
std::vector<std::string> names_in(const std::string& folder);  // its entries' names, sorted
std::string read_file(const std::string& path);            // "" when missing
void write_file(const std::string& path, const std::string& bytes);
void make_dirs(const std::string& path);                   // like mkdir -p

// Takes away from every user, while it lives, the right to change `path`: in
// a folder to create, rename or remove entries, a file to be written. As root
// (whom write bits do not stop) it sets the immutable flag, else it clears
// the write bits. ok() is false when the file system refuses that.
class Unchangeable {
 public:
  explicit Unchangeable(const std::string& path);
  ~Unchangeable();
  Unchangeable(const Unchangeable&) = delete;
  Unchangeable& operator=(const Unchangeable&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
  bool flag_ = false;      // the immutable flag was set
  unsigned mode_ = 0;      // else the mode to give back
};

struct RunResult {
  int status = -1;     // exit status, or 128 + signal
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs argv (no shell) with extra environment entries ("NAME=value"; an entry
// "NAME=" with nothing after '=' removes NAME), in `cwd` when not empty,
// feeding `input` on standard input. Kills it after `timeout_s` seconds.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              const std::string& cwd = "", const std::string& input = "", int timeout_s = 60);

// For tests run as root, whom permission bits do not stop: the argv prefix
// that runs a program as the user nobody (setpriv of util-linux); empty when
// there is no such user.
std::vector<std::string> as_nobody();

// Why `program` cannot be run as nobody here ("" when it can).
std::string nobody_cannot_run(const std::string& program);

// The number of a process that has just ended and been waited for: one that
// a scratch file of a killed run may carry.
long gone_process_id();

// A test name made from a readable text: every run of characters other
// than ASCII letters and digits becomes one '_' ("read of a file.jpg" gives
// read_of_a_file_jpg). For the name generators of parameterised tests.
std::string test_name(const std::string& text);

// Path of a built program below the build tree, e.g. built("sorter/veldra_sorting").
std::string built(const std::string& relative);

// Writes a width x height 24-bit image filled by fill(x, y) -> 0xRRGGBB, row 0
// being the top. The format follows the extension: .jpg/.jpeg (quality 100),
// .tif/.tiff, .png, .bmp. Returns false when FreeImage cannot save it.
bool write_image(const std::string& path, int width, int height,
                 unsigned (*fill)(int x, int y, void* ctx) = nullptr, void* ctx = nullptr,
                 unsigned solid_rgb = 0x808080);

// Writes an executable `path` that stands in for exiftool by running the
// real one, `real`. Started as the programs keep it running (-stay_open), it
// answers their commands in exiftool's way, one separate run of `real` per
// command, and appends a line "start" to `log` at each such start. A command
// with an argument holding `stall` (when not empty) is held `stall_s`
// seconds before it runs; SIGINT ends it at once, as it ends exiftool.
// Separate runs go straight to `real`. No path may hold a single quote.
void write_fake_exiftool(const std::string& path, const std::string& real, const std::string& log,
                         const std::string& stall = "", int stall_s = 0);

// Writes an uncompressed RGB TIFF of width x height whose pixel bytes are a
// hole in the file: made at once, yet exiftool copies every byte when it
// writes the file.
bool write_sparse_tiff(const std::string& path, int width, int height);

}  // namespace testsupport
