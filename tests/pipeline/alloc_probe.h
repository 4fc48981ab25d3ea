// Watches the sizes asked of operator new, so that a test can show that a
// step never allocates more than its input holds. Linking alloc_probe.cpp
// replaces the global operator new of the test program.
#pragma once

#include <cstddef>

namespace allocprobe {

void start();         // forget what was seen and watch from now on
std::size_t stop();   // stop watching; the largest single request seen

}  // namespace allocprobe
