// Composition kernels at full-HD and 4K with the default OpenMP team, each
// against its floor (see bench_floor.h): a parallel copy of the bytes the
// kernel writes, timed in the same run.
//   min_us        the kernel's fastest run
//   floor_min_us  the fastest copy of the bytes it writes
//   x_floor       min_us / floor_min_us; the goal is x_floor <= 1.5
//   x_floor_cpu   the same ratio of the busiest threads' processor times,
//                 which waits for a processor do not inflate
// The anaglyph kernel reads two eyes for every row it writes, so memory
// alone puts it above its floor (AnaglyphMemoryOnly: the same two reads and
// one write per row with no arithmetic). It is also run with each version
// of its row that the processor has (AnaglyphRow/<version>), and on grey
// pictures, the worst case of the integer version (AnaglyphRow/<version>/grey).
// Built by CI, never run as a test. Run by hand: build/bench/bench_compose
#include "pipeline/anaglyph_row.h"
#include "pipeline/compose.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <omp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const int kBytesPerPixel = 4;

// Eye surfaces (left and right one after the other, so a copy of two
// frames has a source too), a destination of two frames and a second one.
struct FrameSet {
  bench_floor::AlignedBytes eyes, dest, dest2;
};

// Grey pictures (B = G = R in every pixel) are the anaglyph row's worst
// case: every weighted sum is a multiple of ten.
void make_grey(bench_floor::AlignedBytes& eyes) {
  uint8_t* p = eyes.data();
  for (size_t i = 0; i + 3 < eyes.size(); i += kBytesPerPixel) p[i + 1] = p[i + 2] = p[i];
}

std::vector<FrameSet>& pool(int w, int h, bool grey = false) {
  static std::vector<FrameSet> sets;
  static int pool_w = 0, pool_h = 0;
  static bool pool_grey = false;
  if (pool_w == w && pool_h == h && pool_grey == grey) return sets;
  sets.clear();
  const size_t frame = static_cast<size_t>(w) * h * kBytesPerPixel;
  // Kernel and copy work on sets half the pool apart; the pool is large
  // enough that half of it still overflows the cache.
  sets.resize(static_cast<size_t>(2 * bench_floor::pool_sets(5 * frame)));
  for (FrameSet& s : sets) {
    s.eyes.resize(2 * frame);
    s.dest.resize(2 * frame);
    s.dest2.resize(frame);
    bench_floor::parallel_fill(s.eyes.data(), frame, 7);
    bench_floor::parallel_fill(s.eyes.data() + frame, frame, 13);
    bench_floor::parallel_fill(s.dest.data(), s.dest.size(), 1);
    bench_floor::parallel_fill(s.dest2.data(), s.dest2.size(), 1);
    if (grey) make_grey(s.eyes);
  }
  pool_w = w;
  pool_h = h;
  pool_grey = grey;
  return sets;
}

struct KernelInfo {
  const char* name;
  ComposeKernel kernel;
  int rows_not_written;  // boundary rows left to the caller
  int frames_written;    // destination frames (two for two eyes' rows)
};

const KernelInfo kKernels[] = {
    {"ComposeCopy", ComposeCopy, 0, 1},
    {"ComposeAnaglyph", ComposeAnaglyph, 0, 1},
    {"ComposeInterlaced", ComposeInterlaced, 2, 1},
    {"ComposeMono", ComposeMono, 0, 1},
    {"ComposeTopBottom", ComposeTopBottom, 4, 1},
    {"ComposeSideBySide", ComposeSideBySide, 0, 2},
    {"ComposeTwoDisplays", ComposeTwoDisplays, 0, 2},
};

ComposeArgs args_for(FrameSet& s, ComposeKernel kernel, int w, int h) {
  const size_t frame = static_cast<size_t>(w) * h * kBytesPerPixel;
  ComposeArgs args;
  args.width = w;
  args.height = h;
  args.FirstLineIndex = 1;
  args.left = s.eyes.data();
  args.right = s.eyes.data() + frame;
  args.leftPitch = args.rightPitch = w * kBytesPerPixel;
  args.dest = s.dest.data();
  args.destPitch = kernel == ComposeSideBySide ? 2 * w * kBytesPerPixel : w * kBytesPerPixel;
  args.dest2 = s.dest2.data();
  args.dest2Pitch = w * kBytesPerPixel;
  return args;
}

// Kernel on one set, the copy of the bytes it writes on the set half the
// pool away, in turns. `body` is what each thread of the region runs.
template <typename Body>
void run_against_floor(benchmark::State& state, int w, int h, size_t written, Body&& body,
                       bool grey = false) {
  std::vector<FrameSet>& sets = pool(w, h, grey);
  const size_t n = sets.size();
  // One untimed turn through the pool first: whatever was touched last
  // (the pool's filling, an earlier benchmark) may still be in the cache,
  // and a run on it would be the fastest one.
  for (size_t i = 0; i < n; ++i) {
    bench_floor::time_region([&] { body(sets[i]); });
    FrameSet& c = sets[(i + n / 2) % n];
    bench_floor::time_region(
        [&] { bench_floor::copy_slice(c.dest.data(), c.eyes.data(), written); });
  }
  bench_floor::Fastest kernel, floor;
  size_t i = 0;
  for (auto _ : state) {
    FrameSet& s = sets[i % n];
    const bench_floor::RegionTimes times = bench_floor::time_region([&] { body(s); });
    state.SetIterationTime(times.wall);
    kernel.add(times);
    FrameSet& c = sets[(i + n / 2) % n];
    floor.add(bench_floor::time_region(
        [&] { bench_floor::copy_slice(c.dest.data(), c.eyes.data(), written); }));
    ++i;
  }
  state.SetBytesProcessed(static_cast<int64_t>(written) * state.iterations());
  bench_floor::report(state, kernel, floor);
}

void run_kernel(benchmark::State& state, const KernelInfo& k, int w, int h) {
  const size_t row = static_cast<size_t>(w) * kBytesPerPixel;
  const size_t written = row * static_cast<size_t>(h - k.rows_not_written) * k.frames_written;
  compose_parallel(k.kernel, args_for(pool(w, h)[0], k.kernel, w, h));  // warm the team
  // Each thread runs the kernel as compose_parallel's region does.
  run_against_floor(state, w, h, written,
                    [&](FrameSet& s) { k.kernel(args_for(s, k.kernel, w, h)); });
}

// ComposeAnaglyph's own loop with a chosen version of the row.
void run_anaglyph_row(benchmark::State& state, AnaglyphRow anaglyph_row, int w, int h,
                      bool grey) {
  const size_t written = static_cast<size_t>(w) * h * kBytesPerPixel;
  run_against_floor(
      state, w, h, written,
      [&](FrameSet& s) {
        const ComposeArgs a = args_for(s, ComposeAnaglyph, w, h);
        const RowBlock rows = compose_row_block(h, omp_get_num_threads(), omp_get_thread_num());
        for (int y = rows.first; y < rows.first + rows.count; ++y)
          anaglyph_row(a.dest + static_cast<size_t>(y) * a.destPitch,
                       a.left + static_cast<size_t>(y) * a.leftPitch,
                       a.right + static_cast<size_t>(y) * a.rightPitch, w);
      },
      grey);
}

// d = l ^ r over one row, in the widest registers the kernel uses, whole
// cache lines at a time where the rows allow.
void xor_row_portable(uint8_t* __restrict d, const uint8_t* __restrict l,
                      const uint8_t* __restrict r, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>(l[i] ^ r[i]);
}

__attribute__((target("avx512f"))) void xor_row_avx512(uint8_t* __restrict d,
                                                       const uint8_t* __restrict l,
                                                       const uint8_t* __restrict r, size_t bytes) {
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64)
    _mm512_storeu_si512(d + i,
                        _mm512_xor_si512(_mm512_loadu_si512(l + i), _mm512_loadu_si512(r + i)));
  xor_row_portable(d + i, l + i, r + i, bytes - i);
}

// What the anaglyph kernel's memory traffic alone costs: the same two reads
// and one write per row, with one xor instead of the grey arithmetic.
void run_two_reads_one_write(benchmark::State& state, int w, int h) {
  const size_t written = static_cast<size_t>(w) * h * kBytesPerPixel;
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx512f");
  run_against_floor(state, w, h, written, [&](FrameSet& s) {
    const ComposeArgs a = args_for(s, ComposeAnaglyph, w, h);
    const RowBlock rows = compose_row_block(h, omp_get_num_threads(), omp_get_thread_num());
    const size_t bytes = static_cast<size_t>(w) * kBytesPerPixel;
    for (int y = rows.first; y < rows.first + rows.count; ++y) {
      uint8_t* d = a.dest + static_cast<size_t>(y) * a.destPitch;
      const uint8_t* l = a.left + static_cast<size_t>(y) * a.leftPitch;
      const uint8_t* r = a.right + static_cast<size_t>(y) * a.rightPitch;
      if (wide)
        xor_row_avx512(d, l, r, bytes);
      else
        xor_row_portable(d, l, r, bytes);
    }
  });
}

void run_copy(benchmark::State& state, int w, int h) {
  const size_t frame = static_cast<size_t>(w) * h * kBytesPerPixel;
  run_against_floor(state, w, h, frame, [&](FrameSet& s) {
    bench_floor::copy_slice(s.dest.data(), s.eyes.data(), frame);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
  int versions_count = 0;
  const AnaglyphRowVersion* versions = anaglyph_row_versions(&versions_count);
  for (const auto& size : sizes) {
    const int w = size[0];
    const int h = size[1];
    const std::string tag = "/" + std::to_string(w) + "x" + std::to_string(h);
    // The copy against itself: how far apart two equal loops measure.
    benchmark::RegisterBenchmark(("ParallelCopyOneFrame" + tag).c_str(),
                                 [w, h](benchmark::State& s) { run_copy(s, w, h); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    for (const KernelInfo& k : kKernels)
      benchmark::RegisterBenchmark((std::string(k.name) + tag).c_str(),
                                   [&k, w, h](benchmark::State& s) { run_kernel(s, k, w, h); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("AnaglyphMemoryOnly" + tag).c_str(),
                                 [w, h](benchmark::State& s) { run_two_reads_one_write(s, w, h); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    for (bool grey : {false, true})
      for (int v = 0; v < versions_count; ++v) {
        const AnaglyphRow row = versions[v].row;
        if (row == nullptr) continue;
        const std::string name =
            "AnaglyphRow/" + std::string(versions[v].name) + (grey ? "/grey" : "") + tag;
        benchmark::RegisterBenchmark(
            name.c_str(),
            [row, w, h, grey](benchmark::State& s) { run_anaglyph_row(s, row, w, h, grey); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
      }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
