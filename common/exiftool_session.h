// Running exiftool for the rating bridge. One exiftool is started at the
// first command and kept running, each command fed to it through its
// argument pipe; its standard error comes to this program, which passes
// each command's lines on or keeps them with the answer. A write is never
// cut off while that exiftool lives: the call waits for its answer. A read
// that has no answer within the time bound fails; that exiftool is ended
// and the next command starts a fresh one.
// When it cannot be used for a command (it does not start, ends or answers
// wrongly), that command runs as a separate exiftool, a read again within
// the bound. After kSessionFailuresAllowed such faults or time-outs in a row
// every later command of the run is a separate exiftool. An exiftool is
// ended by asking it (-stay_open False), then SIGINT, on which it removes a
// scratch file it was writing, and SIGKILL only when it does not end. Calls
// come from one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ToolAnswer {
  int status = 127;    // the exit status a separate run of the command gives
  std::string output;  // what the command wrote to its standard output
  std::string errors;  // its error lines, when they are kept
};

// A read may be cut off after the time bound; a write never is.
enum class ExiftoolCommand { Read, Write };

// Where a command's error lines (exiftool's standard error) go: to ours,
// as those of a separate run would, or into the answer, for a caller that
// reads before it knows whether it will use the answer. A command through
// the running exiftool that has to be run again separately gives only the
// lines of that run.
enum class ErrorLines { Shown, Kept };

// Consecutive faults of the running exiftool after which the run goes on
// with separate runs.
constexpr int kSessionFailuresAllowed = 3;

// Runs argv (argv[0] the exiftool, the last `operands` arguments the image
// operands). A read that passes the time bound gives status
// platform::kTimedOut. `ahead_bound_ms` above 0 bounds a read made before
// its answer is needed more tightly: the caller can ask again when it needs
// one. That exiftool is then ended as well, but passing a bound of the
// caller's own is not counted as a fault of exiftool's.
ToolAnswer run_exiftool(const std::vector<std::string>& argv,
                        ExiftoolCommand kind = ExiftoolCommand::Read, std::size_t operands = 1,
                        int ahead_bound_ms = 0, ErrorLines lines = ErrorLines::Shown);

// Prints a command's kept error lines on standard error, where those of a
// separate run go.
void show_error_lines(const std::string& errors);

// A number that no image can predict, for the markers that end exiftool's
// answers: from the system's random source, mixed into the clock's count.
unsigned long long unpredictable_number();

// The running exiftool's process id, 0 when there is none.
int exiftool_session_pid();
// Ends the running exiftool and forgets earlier faults: the next command
// starts a fresh one.
void exiftool_session_reset();
// How long a read may take (30 s unless VELDRA_EXIFTOOL_TIMEOUT_MS sets
// another number of milliseconds at the first command).
void exiftool_session_set_timeout_ms(int ms);
