// Time bounds: a deadline on the monotonic clock and what is left of it.
#pragma once

#include <chrono>

namespace platform {

using Clock = std::chrono::steady_clock;

// The moment `ms` milliseconds from now.
inline Clock::time_point deadline_after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// The milliseconds left until `deadline`, 0 once it has passed.
inline int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace platform
