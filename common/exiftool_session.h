// Running exiftool for the rating bridge. One exiftool is started at the
// first command and kept running for the whole run, each command fed to it
// through its argument pipe; when that process cannot be used (it does not
// start, ends, answers wrongly or not in time), that command and every later
// one run a separate exiftool each, as a plain call would. Calls come from
// one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ToolAnswer {
  int status = 127;    // the exit status a separate run of the command gives
  std::string output;  // what the command wrote to its standard output
};

// Runs argv (argv[0] the exiftool, the last `operands` arguments the image
// operands).
ToolAnswer run_exiftool(const std::vector<std::string>& argv, std::size_t operands = 1);

// The running exiftool's process id, 0 when there is none.
int exiftool_session_pid();
// Ends the running exiftool and forgets earlier faults: the next command
// starts a fresh one.
void exiftool_session_reset();
// How long one command may take before the running exiftool counts as hung.
void exiftool_session_set_timeout_ms(int ms);
