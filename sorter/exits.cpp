#include "sorter/exits.h"

#include <cstdio>
#include <cstdlib>

#include "common/messages.h"

void stop_startup() {
  make_readyflag();
  std::fflush(nullptr);
  std::exit(1);
}

void stop_after_partner_check() {
  message_handover(false);
  std::exit(0);
}
