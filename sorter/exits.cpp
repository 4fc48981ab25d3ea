/*
 * Ends a sorter run after publishing its messages: status 1 at start-up, 0 after partner checks.
 */
#include "sorter/exits.h"

#include <cstdio>
#include <cstdlib>

#include "common/messages.h"

void stop_startup() {
  message_handover();  // rewrites the ready flag too
  std::fflush(nullptr);
  std::exit(1);
}

void stop_after_partner_check() {
  message_handover();
  std::exit(0);
}
