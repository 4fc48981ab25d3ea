#include <cstdlib>

#include "common/profile.h"

static const ProgramProfile* current_profile = nullptr;

void set_program_profile(const ProgramProfile* profile) { current_profile = profile; }

const ProgramProfile& program_profile() {
  if (!current_profile) std::abort();  // a program must install its profile first
  return *current_profile;
}
