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
// shows what the loops themselves cost. On a machine busy with other work
// even the fastest of many runs can include such a wait, so the routines
// that are one parallel region are also timed by the processor time of
// their busiest thread, which stops while the thread waits for a processor.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench_floor {

// Bytes that start on a cache line, as the pixels of SDL's surfaces do.
class AlignedBytes {
 public:
  void resize(size_t bytes) {
    p_.reset(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    if (!p_) std::abort();
    size_ = bytes;
  }
  uint8_t* data() { return p_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> p_;
  size_t size_ = 0;
};

// This thread's contiguous share [first, last) of `bytes`, inside a parallel region.
inline void thread_slice(size_t bytes, size_t* first, size_t* last) {
  const size_t n = static_cast<size_t>(omp_get_num_threads());
  const size_t t = static_cast<size_t>(omp_get_thread_num());
  const size_t slice = (bytes + n - 1) / n;
  *first = std::min(t * slice, bytes);
  *last = std::min(*first + slice, bytes);
}

// One thread's share of the floor copy, inside a parallel region.
inline void copy_slice(uint8_t* to, const uint8_t* from, size_t bytes) {
  size_t first = 0, last = 0;
  thread_slice(bytes, &first, &last);
  std::memcpy(to + first, from + first, last - first);
}

// The floor: `bytes` copied by the default team, one contiguous slice per thread.
inline void parallel_copy(uint8_t* to, const uint8_t* from, size_t bytes) {
#pragma omp parallel
  copy_slice(to, from, bytes);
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

inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct RegionTimes {
  double wall = 0;         // start to end of the region
  double busiest_cpu = 0;  // processor time of its busiest thread
};

// Runs `body` as one parallel region of the default team (every thread runs
// it, as a kernel is run) and times it both ways.
template <typename F>
RegionTimes time_region(F&& body) {
  RegionTimes times;
  double busiest = 0;
  times.wall = seconds_of([&] {
#pragma omp parallel reduction(max : busiest)
    {
      const double start = thread_cpu_seconds();
      body();
      busiest = thread_cpu_seconds() - start;
    }
  });
  times.busiest_cpu = busiest;
  return times;
}

struct Fastest {
  double seconds = 1e30;
  double busiest_cpu = 1e30;
  void add(double s) { seconds = std::min(seconds, s); }
  void add(const RegionTimes& t) {
    seconds = std::min(seconds, t.wall);
    busiest_cpu = std::min(busiest_cpu, t.busiest_cpu);
  }
};

// The counters every pixel benchmark reports: its fastest run, the fastest
// floor run, and their ratio (the figure to compare between machines); for
// a single region also the ratio of the busiest threads' processor times.
inline void report(benchmark::State& state, const Fastest& routine, const Fastest& floor) {
  state.counters["threads"] = omp_get_max_threads();
  state.counters["min_us"] = routine.seconds * 1e6;
  state.counters["floor_min_us"] = floor.seconds * 1e6;
  state.counters["x_floor"] = routine.seconds / floor.seconds;
  if (routine.busiest_cpu < 1e30 && floor.busiest_cpu < 1e30)
    state.counters["x_floor_cpu"] = routine.busiest_cpu / floor.busiest_cpu;
}


}  // namespace bench_floor
