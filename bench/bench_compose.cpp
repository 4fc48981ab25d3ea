// Composition kernels at full-HD and 4K with the default OpenMP team,
// each reported beside an OpenMP-parallel memcpy of the same number of bytes
// measured in the same run:
//   bytes_per_second  bytes the kernel writes per second
//   min_us            the kernel's fastest run; copy_min_us the fastest copy
//                     of the bytes it writes
//   x_copy_written    kernel time / time to copy the bytes it writes
//   x_copy_read       kernel time / time to copy the bytes it reads from
//                     memory (anaglyph and the filtering kernels read two
//                     eyes for every destination row; the filters read three
//                     rows per row written, all rows of both eyes in total)
// Every timed run, kernel or copy, starts with its data out of the caches.
// Each ratio is given over all runs and, with the suffix _min, for the
// fastest runs. The goal is x_copy_written <= 1.5 for every kernel.
#include "pipeline/compose.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kBytesPerPixel = 4;

// Eye surfaces, destinations and copy buffers for the largest frame,
// allocated and touched once.
struct Buffers {
  std::vector<uint8_t> left, right, dest, dest2, copy_from, copy_to;
  explicit Buffers(size_t frame_bytes)
      : left(frame_bytes), right(frame_bytes), dest(2 * frame_bytes), dest2(frame_bytes),
        copy_from(2 * frame_bytes), copy_to(2 * frame_bytes) {
    for (size_t i = 0; i < frame_bytes; ++i) {
      left[i] = static_cast<uint8_t>(i * 7);
      right[i] = static_cast<uint8_t>(i * 13);
    }
    std::memset(dest.data(), 0, dest.size());
    std::memset(dest2.data(), 0, dest2.size());
    std::memset(copy_from.data(), 1, copy_from.size());
    std::memset(copy_to.data(), 0, copy_to.size());
  }
};

// This thread's contiguous share [first, last) of `bytes`, inside a parallel region.
void thread_slice(size_t bytes, size_t* first, size_t* last) {
  const size_t n = static_cast<size_t>(omp_get_num_threads());
  const size_t t = static_cast<size_t>(omp_get_thread_num());
  const size_t slice = (bytes + n - 1) / n;
  *first = t * slice < bytes ? t * slice : bytes;
  *last = *first + slice < bytes ? *first + slice : bytes;
}

// Written between timed runs so that every kernel and every copy starts
// with its data out of the caches, as a frame composed after other work
// would; larger than the last-level caches of the machines we use.
void evict_caches() {
  static std::vector<uint8_t> scratch(static_cast<size_t>(256) << 20);
  static uint8_t value = 0;
  ++value;
  uint8_t* p = scratch.data();
  const size_t bytes = scratch.size();
#pragma omp parallel
  {
    size_t first = 0, last = 0;
    thread_slice(bytes, &first, &last);
    std::memset(p + first, value, last - first);
  }
  benchmark::ClobberMemory();
}

Buffers& buffers() {
  static Buffers b(static_cast<size_t>(3840) * 2160 * kBytesPerPixel);
  return b;
}

// The baseline: `bytes` copied by the default team, one contiguous slice
// per thread.
void parallel_memcpy(uint8_t* to, const uint8_t* from, size_t bytes) {
#pragma omp parallel
  {
    size_t first = 0, last = 0;
    thread_slice(bytes, &first, &last);
    std::memcpy(to + first, from + first, last - first);
  }
}

using Clock = std::chrono::steady_clock;

double seconds_for_copy(size_t bytes) {
  Buffers& b = buffers();
  evict_caches();
  const Clock::time_point start = Clock::now();
  parallel_memcpy(b.copy_to.data(), b.copy_from.data(), bytes);
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Totals {
  double sum = 0;
  double fastest = 1e30;
  void add(double seconds) {
    sum += seconds;
    if (seconds < fastest) fastest = seconds;
  }
};

struct KernelInfo {
  const char* name;
  ComposeKernel kernel;
  int rows_not_written;     // boundary rows left to the caller
  int destinations_pixels;  // destination pixels per eye pixel (2 for two eyes' rows)
  int eyes_read;            // eye surfaces read from memory
  bool report_read_ratio;
};

const KernelInfo kKernels[] = {
    {"ComposeCopy", ComposeCopy, 0, 1, 1, false},
    {"ComposeAnaglyph", ComposeAnaglyph, 0, 1, 2, true},
    {"ComposeInterlaced", ComposeInterlaced, 2, 1, 2, true},
    {"ComposeMono", ComposeMono, 0, 1, 1, false},
    {"ComposeTopBottom", ComposeTopBottom, 4, 1, 2, true},
    {"ComposeSideBySide", ComposeSideBySide, 0, 2, 2, false},
    {"ComposeTwoDisplays", ComposeTwoDisplays, 0, 2, 2, false},
};

void run_kernel(benchmark::State& state, const KernelInfo& k, int w, int h) {
  Buffers& b = buffers();
  ComposeArgs args;
  args.width = w;
  args.height = h;
  args.FirstLineIndex = 1;
  args.left = b.left.data();
  args.right = b.right.data();
  args.leftPitch = args.rightPitch = w * kBytesPerPixel;
  args.dest = b.dest.data();
  args.destPitch = k.kernel == ComposeSideBySide ? 2 * w * kBytesPerPixel : w * kBytesPerPixel;
  args.dest2 = b.dest2.data();
  args.dest2Pitch = w * kBytesPerPixel;

  const size_t row = static_cast<size_t>(w) * kBytesPerPixel;
  const size_t written = row * static_cast<size_t>(h - k.rows_not_written) * k.destinations_pixels;
  const size_t read = row * static_cast<size_t>(h) * k.eyes_read;

  compose_parallel(k.kernel, args);  // warm the team
  // The copies run between the kernel's runs so that both see the same
  // load on the machine; only the kernel's time is the benchmark's time.
  // The fastest run of each is kept too: on a shared machine a region
  // waits for any of its threads that loses its processor, and the minimum
  // shows what the loops themselves cost.
  Totals kernel, copy_written, copy_read;
  for (auto _ : state) {
    evict_caches();
    const Clock::time_point start = Clock::now();
    compose_parallel(k.kernel, args);
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    kernel.add(seconds);
    copy_written.add(seconds_for_copy(written));
    if (k.report_read_ratio) copy_read.add(seconds_for_copy(read));
  }
  state.SetBytesProcessed(static_cast<int64_t>(written) * state.iterations());
  state.counters["threads"] = omp_get_max_threads();
  state.counters["min_us"] = kernel.fastest * 1e6;
  state.counters["copy_min_us"] = copy_written.fastest * 1e6;
  state.counters["x_copy_written"] = kernel.sum / copy_written.sum;
  state.counters["x_copy_written_min"] = kernel.fastest / copy_written.fastest;
  if (k.report_read_ratio) {
    state.counters["x_copy_read"] = kernel.sum / copy_read.sum;
    state.counters["x_copy_read_min"] = kernel.fastest / copy_read.fastest;
  }
}

void run_copy(benchmark::State& state, size_t bytes) {
  for (auto _ : state) state.SetIterationTime(seconds_for_copy(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
  for (const auto& size : sizes) {
    const int w = size[0];
    const int h = size[1];
    const std::string tag = "/" + std::to_string(w) + "x" + std::to_string(h);
    const size_t frame = static_cast<size_t>(w) * h * kBytesPerPixel;
    benchmark::RegisterBenchmark(("ParallelMemcpyOneFrame" + tag).c_str(),
                                 [frame](benchmark::State& s) { run_copy(s, frame); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    for (const KernelInfo& k : kKernels)
      benchmark::RegisterBenchmark((std::string(k.name) + tag).c_str(),
                                   [&k, w, h](benchmark::State& s) { run_kernel(s, k, w, h); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
