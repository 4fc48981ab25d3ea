// Waiting for a child with a time bound and ending one that does not end,
// shared by the platform's ways of running programs.
#pragma once

#include <sys/types.h>

namespace platform {

// Reaps the child `pid` when it ends within `ms` (negative: no limit); its
// wait status goes into *status. False when it is still running.
bool reap_within(pid_t pid, int ms, int* status);

// Ends the child `pid` and reaps it: SIGINT first, which lets a program
// clean up (exiftool removes the scratch copy of an image it is writing),
// SIGKILL when it has not ended within grace_ms. A child that does not even
// end on SIGKILL within grace_ms is let go unreaped.
void interrupt_then_kill(pid_t pid, int grace_ms);

}  // namespace platform
