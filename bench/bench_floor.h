// What the pixel benchmarks measure against: the time the default OpenMP
// team takes to copy the bytes a routine writes, timed in the same run.
//
// Every timed run works on the next set of a pool of frame sets whose total
// size is well above the last-level cache, so its data come from memory as
// a frame composed after other work would. Nothing is flushed between runs:
// a flush leaves dirty lines behind that slow down the run being timed.
// Routine and copy take turns, so both see the same load on the machine,
// and the fastest run of each is compared: on a shared machine a region
// waits for any of its threads that loses its processor, and the minimum
// shows what the loops themselves cost.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace bench_floor {

// This thread's contiguous share [first, last) of `bytes`, inside a parallel region.
inline void thread_slice(size_t bytes, size_t* first, size_t* last) {
  const size_t n = static_cast<size_t>(omp_get_num_threads());
  const size_t t = static_cast<size_t>(omp_get_thread_num());
  const size_t slice = (bytes + n - 1) / n;
  *first = std::min(t * slice, bytes);
  *last = std::min(*first + slice, bytes);
}

// The floor: `bytes` copied by the default team, one contiguous slice per thread.
inline void parallel_copy(uint8_t* to, const uint8_t* from, size_t bytes) {
#pragma omp parallel
  {
    size_t first = 0, last = 0;
    thread_slice(bytes, &first, &last);
    std::memcpy(to + first, from + first, last - first);
  }
}

// Fills `bytes` with a pattern in parallel, so every page is mapped (and
// placed by the thread that later works on it) before any timing.
inline void parallel_fill(uint8_t* p, size_t bytes, unsigned multiplier) {
#pragma omp parallel
  {
    size_t first = 0, last = 0;
    thread_slice(bytes, &first, &last);
    for (size_t i = first; i < last; ++i) p[i] = static_cast<uint8_t>(i * multiplier + (i >> 12));
  }
}

inline size_t last_level_cache_bytes() {
  const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
  if (l3 > 0) return static_cast<size_t>(l3);
  const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
  return l2 > 0 ? static_cast<size_t>(l2) : static_cast<size_t>(64) << 20;
}

// How many sets of `set_bytes` to cycle through: together at least twice
// the last-level cache, and never fewer than three.
inline int pool_sets(size_t set_bytes) {
  const size_t wanted = 2 * last_level_cache_bytes();
  return static_cast<int>(std::max<size_t>(3, (wanted + set_bytes - 1) / set_bytes));
}

template <typename F>
double seconds_of(F&& run) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  run();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Fastest {
  double seconds = 1e30;
  void add(double s) { seconds = std::min(seconds, s); }
};

// The counters every pixel benchmark reports: its fastest run, the fastest
// floor run, and their ratio (the figure to compare between machines).
inline void report(benchmark::State& state, const Fastest& routine, const Fastest& floor) {
  state.counters["threads"] = omp_get_max_threads();
  state.counters["min_us"] = routine.seconds * 1e6;
  state.counters["floor_min_us"] = floor.seconds * 1e6;
  state.counters["x_floor"] = routine.seconds / floor.seconds;
}

}  // namespace bench_floor
