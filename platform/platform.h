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

// The status of a program that was ended because it ran beyond its time.
constexpr int kTimedOut = 124;

// How long a program sent SIGINT is given before SIGKILL: at most 2 s, and
// no longer than the time bound it was given.
inline int end_grace_ms(int timeout_ms) { return timeout_ms < 2000 ? timeout_ms : 2000; }

// Like run_program, with the program's standard output collected into
// `output` instead of a file. A program that has not ended within
// timeout_ms (negative: no limit) is ended, SIGINT first so that it can
// clean up, SIGKILL when it does not end on that; the result is then
// kTimedOut, whatever it printed. With `errors` its standard error is
// collected there too instead of reaching ours.
int run_program_output(const std::vector<std::string>& argv, std::string& output, int timeout_ms = -1,
                       std::string* errors = nullptr);

// The file that running `name` would start: `name` itself when it holds a
// '/', else the first executable `name` in a folder of PATH; "" when there
// is none (or `name` is not an executable file).
std::string find_program(const std::string& name);

// What reading a child's pipes gives: something came, its output ended, the
// time ran out, or the read failed.
enum class PipeRead { Data, End, Timeout, Failed };

// A helper program that keeps running beside this one, talked to through
// pipes on its standard input and output; its standard error is ours, or a
// third pipe.
// When this process dies (also when it is killed) the child receives
// SIGINT, on which exiftool cleans up and ends; it is ended and reaped when
// the object goes away. Its pipes are never
// inherited by other programs started from here. A copy of the object that
// a fork inherits never signals or waits for the child: it only lets go.
class ChildProcess {
 public:
  using Read = PipeRead;

  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (found as find_program finds it), its standard error
  // through a pipe of its own when `pipe_errors`. False when it cannot be
  // started; a program that fails after the start shows as End on read.
  bool start(const std::vector<std::string>& argv, bool pipe_errors = false);
  // True when this process started the child and has not stopped it (the
  // child may have ended meanwhile: that shows on read and write).
  bool running() const;
  int pid() const { return pid_; }
  // Sends all of `data`; false when the child no longer reads (gone, or not
  // reading within timeout_ms).
  bool write_all(const std::string& data, int timeout_ms);
  // Appends what the child has written to `out` and, when its standard
  // error is piped, to *errors (dropped when that is null), waiting at most
  // timeout_ms for the first byte on either. End: the child closed its
  // output.
  Read read_some(std::string& out, int timeout_ms, std::string* errors = nullptr);
  // Ends and reaps the child (when this process started it) and closes the
  // pipes: sends `farewell` (when there is one), which asks it to end, and
  // gives it farewell_ms for that; then SIGINT, grace_ms, and SIGKILL only
  // when it still runs.
  void stop(const std::string& farewell = std::string(), int farewell_ms = 0, int grace_ms = 2000);

 private:
  int pid_ = 0;
  int owner_ = 0;  // the process that started the child
  int to_child_ = -1;
  int from_child_ = -1;
  int errors_from_child_ = -1;
};

// Writes the names of the entries of `folder` into `list_file`, one per line
// ending in '\n', sorted case-insensitively (ASCII) with byte order breaking
// ties. Names beginning with '.' and names holding a line end are left out.
// A folder that does not exist or cannot be read gives an empty list file.
// `listing` receives the text written: the caller reads that, never the list
// file, which another run may have written over meanwhile. Returns false
// only when the list file itself cannot be written.
bool write_listing(const std::string& folder, const std::string& list_file, std::string& listing);

// A stream that reads `text` (which must outlive it, unchanged); null when
// none can be made. Close it with fclose.
std::FILE* open_text_stream(std::string& text);

// The listing order: case-insensitive (ASCII), plain byte order breaking ties.
bool listing_before(const std::string& a, const std::string& b);

// Whether `text` begins, or ends, with `part` (file names, a program's answer).
bool starts_with(const std::string& text, const std::string& part);
bool ends_with(const std::string& text, const std::string& part);

// The folder part of `path` up to and with its last '/'; "" when it holds
// none (a name in the working directory).
std::string folder_of(const std::string& path);

// Renames `from` to `to`, never replacing an existing `to`. Returns 0 on
// success, -1 (errno set) otherwise.
int rename_noreplace(const char* from, const char* to);

// How a whole-file rewrite ended. Kept: the file (or its absence) is as it
// was. Damaged: a rewrite in place failed and the old content could not be
// put back either.
enum class RewriteResult { Rewritten, Kept, Damaged };

// Replaces the whole content of the file at `path`, creating it when it is
// missing. A symbolic link is followed: the file it leads to is rewritten and
// the link stays. The new content goes into a hidden scratch file beside
// that file and is renamed over it (its mode, and where allowed its owner,
// kept); when no scratch file can be made or renamed there, or the file has
// further names (hard links), the file is rewritten in place, its old content
// put back when that fails. A file this process may not write, a scratch file
// that cannot be written (a full disk), and a folder, device or pipe under
// the name are left alone.
RewriteResult rewrite_file(const std::string& path, const std::string& content);

// Flushes the open file and cuts it at the current position, so that it holds
// nothing beyond what was written last (another process may have written
// more into the same file meanwhile). False when that fails.
bool cut_file_here(std::FILE* file);

// Creates one folder level (mode 0777, umask applies). Returns 0 on success.
int make_dir(const char* path);

// True when something (of any kind) is at `path`.
bool path_exists(const std::string& path);

// True when `path` names a directory.
bool is_directory(const std::string& path);

// What a path holds, found without opening anything but a regular file (a
// named pipe would block the caller). Unreadable: a regular file that cannot
// be opened for reading, or a path that cannot be looked at.
enum class FileKind { Regular, Missing, NotRegular, Unreadable };

// `error` receives the errno behind Missing and Unreadable (else 0).
FileKind examine_file(const std::string& path, int* error);

// Opens `path` for buffered reading when it holds a regular file (a link to
// one is followed); null for anything else, which is not opened at all: a
// named pipe would hold the caller, a device may never end.
std::FILE* open_regular_file(const std::string& path);

// True when both paths lead to one file (a hard link, a folder link).
bool same_file(const std::string& a, const std::string& b);

// Copies the regular file `source` to `target`: the bytes go into a hidden
// scratch file in the target's folder, which then replaces the target in one
// rename. A failure leaves no partial file and an existing target as it
// was. Returns 0, or -1 with errno set.
int copy_file_replacing(const std::string& source, const std::string& target);

// The scratch files of this layer that a killed process leaves behind:
// rewrite_file's ".<name>.<pid>.tmp" beside the file it rewrites, and
// copy_file_replacing's ".veldra_copy_<pid>_<n>" in the target's folder.
enum class Scratch { Rewrite, Copy };

// Removes from `folder` the scratch files of that kind (Rewrite: those of the
// file named `name`) that no running process owns: the process of the number
// in the name is gone, or it runs another program than this one. Only names
// of exactly that form are looked at, and only files and links among them are
// removed; nothing else is touched. Returns how many were removed.
int remove_orphan_scratch(const std::string& folder, Scratch kind, const std::string& name = "");

// The names the two give their scratch files (no folder): rewrite_file's for
// the file named `name`, copy_file_replacing's for its count-th copy.
std::string rewrite_scratch_name(const std::string& name, long pid);
std::string copy_scratch_name(long pid, unsigned count);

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
