// The built sorter run on a shoot as a user would, per rated image: its
// rating read, then the rating written into the zl and zr files
// (RatingTransfer) or those two files copied into their rating folders
// (CopyByRating). The images are tiny, so the file copies cost next to
// nothing and the figure is the sorter's own time per image.
//
// Built by CI, never run as a test. Run by hand:
//   build/tests/sorter/bench_sorter_run
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tests/sorter/sorter_shoot.h"

namespace {

const int kImages = 20;

std::unique_ptr<sortertest::Shoot> make_shoot() {
  auto shoot = std::make_unique<sortertest::Shoot>();
  std::vector<std::string> rated;
  for (int k = 1; k <= kImages; ++k) {
    std::string base = "img_" + std::to_string(1000 + k);
    shoot->image("zl/" + base + "_zl.jpg");
    shoot->image("zr/" + base + "_zr.jpg");
    rated.push_back("zl/" + base + "_zl.jpg");
  }
  shoot->rate(rated, 4);
  return shoot;
}

void sorter_run(benchmark::State& state, int moving_option) {
  std::unique_ptr<sortertest::Shoot> shoot;
  std::string params;
  for (auto _ : state) {
    if (!shoot || moving_option != 0) {  // copies need a fresh shoot every time
      state.PauseTiming();
      shoot = make_shoot();
      params = shoot->params({{"MovingOption", std::to_string(moving_option)}, {"Sort_zlr", "1"}});
      state.ResumeTiming();
    }
    testsupport::RunResult r = shoot->run(params);
    if (r.status != 0) state.SkipWithError(r.err.c_str());
  }
  // Seconds per image ("m" in the output: milliseconds).
  state.counters["per_image"] = benchmark::Counter(
      kImages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SorterRun_RatingTransfer(benchmark::State& state) { sorter_run(state, 0); }
void BM_SorterRun_CopyByRating(benchmark::State& state) { sorter_run(state, 1); }

}  // namespace

BENCHMARK(BM_SorterRun_RatingTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SorterRun_CopyByRating)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
