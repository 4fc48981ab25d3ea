// Ghost reduction on full-HD and 4K pairs with the default OpenMP team,
// against its floor (see bench_floor.h): a parallel copy of the bytes the
// call writes.
//   GhostLevel   a level change on a pair whose backups are taken (the
//                viewer's call on every GhostBust key); writes both eyes,
//                floor = copy of two frames
//   GhostFresh   the first call after a load: new backups are made and
//                filled, then the level is applied; writes four frames,
//                floor = copy of four frames
// Counters: min_us (fastest run), floor_min_us, x_floor = their ratio.
// Built by CI, never run as a test. Run by hand: build/bench/bench_ghost
#include "pipeline/eye_surface.h"
#include "pipeline/ghost.h"

#include "bench/bench_floor.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const int kBytesPerPixel = 4;

struct Pair {
  SDL_Surface* left = nullptr;
  SDL_Surface* right = nullptr;
  SDL_Surface* leftBackup = nullptr;
  SDL_Surface* rightBackup = nullptr;
  int saved = 0;
};

uint8_t* pixels(SDL_Surface* s) { return static_cast<uint8_t*>(s->pixels); }

size_t frame_bytes(const SDL_Surface* s) { return static_cast<size_t>(s->h) * s->pitch; }

// A pool of pairs of one size, with their backups taken, kept for the whole run.
std::vector<Pair>& pool(int w, int h) {
  static std::vector<Pair> pairs;
  static int pool_w = 0, pool_h = 0;
  if (pool_w == w && pool_h == h) return pairs;
  for (Pair& p : pairs) {
    SDL_FreeSurface(p.left);
    SDL_FreeSurface(p.right);
    SDL_FreeSurface(p.leftBackup);
    SDL_FreeSurface(p.rightBackup);
  }
  pairs.clear();
  const size_t frame = static_cast<size_t>(w) * h * kBytesPerPixel;
  // make_ghost and the floor work on pairs half the pool apart; the pool is
  // large enough that half of it still overflows the cache.
  pairs.resize(static_cast<size_t>(2 * bench_floor::pool_sets(4 * frame)));
  for (Pair& p : pairs) {
    p.left = pipeline::new_eye_surface(w, h);
    p.right = pipeline::new_eye_surface(w, h);
    bench_floor::parallel_fill(pixels(p.left), frame, 7);
    bench_floor::parallel_fill(pixels(p.right), frame, 13);
    make_ghost(&p.left, &p.right, &p.leftBackup, &p.rightBackup, 0, &p.saved);
  }
  pool_w = w;
  pool_h = h;
  return pairs;
}

void copy_frames(SDL_Surface* to_left, SDL_Surface* to_right, SDL_Surface* from_left,
                 SDL_Surface* from_right) {
  bench_floor::parallel_copy(pixels(to_left), pixels(from_left), frame_bytes(from_left));
  bench_floor::parallel_copy(pixels(to_right), pixels(from_right), frame_bytes(from_right));
}

// make_ghost on one pair, the floor on the pair half the pool away, in turns.
void run(benchmark::State& state, int w, int h, bool fresh) {
  std::vector<Pair>& pairs = pool(w, h);
  const size_t n = pairs.size();
  int level = 5;
  auto ghost_run = [&](size_t i) {
    Pair& p = pairs[i % n];
    if (fresh) p.saved = 0;  // a fresh load: backups are freed and made anew
    level = level == 5 ? 7 : 5;
    return bench_floor::seconds_of([&] {
      make_ghost(&p.left, &p.right, &p.leftBackup, &p.rightBackup, level, &p.saved);
    });
  };
  auto floor_run = [&](size_t i) {
    Pair& c = pairs[(i + n / 2) % n];
    Pair& d = pairs[(i + n / 2 + 1) % n];
    return bench_floor::seconds_of([&] {
      copy_frames(c.left, c.right, c.leftBackup, c.rightBackup);
      if (fresh) copy_frames(d.leftBackup, d.rightBackup, d.left, d.right);
    });
  };
  // One untimed turn through the pool first: what was touched last may
  // still be in the cache.
  for (size_t i = 0; i < n; ++i) {
    ghost_run(i);
    floor_run(i);
  }
  bench_floor::Fastest ghost, floor;
  size_t i = 0;
  for (auto _ : state) {
    const double s = ghost_run(i);
    state.SetIterationTime(s);
    ghost.add(s);
    floor.add(floor_run(i));
    ++i;
  }
  bench_floor::report(state, ghost, floor);
}

}  // namespace

int main(int argc, char** argv) {
  const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
  for (const auto& size : sizes) {
    const int w = size[0];
    const int h = size[1];
    const std::string tag = "/" + std::to_string(w) + "x" + std::to_string(h);
    benchmark::RegisterBenchmark(("GhostLevel" + tag).c_str(),
                                 [w, h](benchmark::State& s) { run(s, w, h, false); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("GhostFresh" + tag).c_str(),
                                 [w, h](benchmark::State& s) { run(s, w, h, true); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
