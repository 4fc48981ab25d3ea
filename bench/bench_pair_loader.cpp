// The pair loader against the floor it stands on: FreeImage's own decode and
// bicubic rescale of the same file into a 1920 x 1080 view. The difference
// is the loader's own work (split files, canvases, halves, eye surfaces).
// The two views of an MPO pair are decoded and rescaled on two threads at
// once, so Mpo_LoadImageA is measured against one view's floor
// (Jpeg_FreeImageFloor) as well as against both views one after the other
// (Mpo_FreeImageFloor). Times are wall-clock times.
//
// Built by CI, never run as a test. Run by hand:
//   build/bench/bench_pair_loader
// Add --benchmark_report_aggregates_only=true for the summary lines. It
// writes its pictures (6000 x 4000 and 12000 x 4000 JPEGs, an MPO of two
// 6000 x 4000 views) into a temporary folder first, which takes a while.
#include <FreeImage.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_appdata.h"
#include "bench/bench_photo.h"
#include "pipeline/pair_loader.h"
#include "tests/pipeline/mpo_builder.h"

namespace {

const int kViewW = 1920;
const int kViewH = 1080;

// The pictures, written once; removed at exit.
struct Pictures : benchphoto::TempAppData {
  std::string jpeg, jpeg2, mpo, side_by_side;
  Pictures() {
    jpeg = dir + "/photo.jpg";
    jpeg2 = dir + "/photo2.jpg";
    mpo = dir + "/pair.mpo";
    side_by_side = dir + "/sbs.jpg";
    benchphoto::write_photo(jpeg, 6000, 4000, 1);
    benchphoto::write_photo(jpeg2, 6000, 4000, 2);
    benchphoto::write_photo(side_by_side, 12000, 4000, 3);
    const mpotest::BuiltMpo built = mpotest::build_mpo(benchphoto::read_all(jpeg), benchphoto::read_all(jpeg2));
    std::ofstream(mpo, std::ios::binary).write(built.bytes.data(), static_cast<std::streamsize>(built.bytes.size()));
  }
};

const Pictures& pictures() {
  static Pictures p;
  return p;
}

void load_pair(benchmark::State& state, const std::string& path, int subfolder) {
  pair_loader_init();
  for (auto _ : state) {
    SDL_Surface* left = nullptr;
    SDL_Surface* right = nullptr;
    LoadImageA(path.c_str(), "", &left, &right, kViewW, kViewH, subfolder);
    benchmark::DoNotOptimize(left);
    SDL_FreeSurface(left);
    SDL_FreeSurface(right);
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

// FreeImage alone: decode, bring to 24 bits, one bicubic rescale to w x h.
void decode_and_rescale(const std::string& path, int w, int h) {
  FIBITMAP* picture = FreeImage_Load(FIF_JPEG, path.c_str(), 0);
  FIBITMAP* scaled = FreeImage_Rescale(picture, w, h, FILTER_BICUBIC);
  benchmark::DoNotOptimize(scaled);
  FreeImage_Unload(scaled);
  FreeImage_Unload(picture);
}

void BM_Jpeg_LoadImageA(benchmark::State& state) { load_pair(state, pictures().jpeg, 1); }
void BM_Jpeg_FreeImageFloor(benchmark::State& state) {
  for (auto _ : state) decode_and_rescale(pictures().jpeg, 1620, 1080);
}

void BM_Mpo_LoadImageA(benchmark::State& state) { load_pair(state, pictures().mpo, 5); }
void BM_Mpo_FreeImageFloor(benchmark::State& state) {
  for (auto _ : state) {
    decode_and_rescale(pictures().jpeg, 1620, 1080);
    decode_and_rescale(pictures().jpeg2, 1620, 1080);
  }
}

void BM_SideBySide_LoadImageA(benchmark::State& state) { load_pair(state, pictures().side_by_side, 4); }
void BM_SideBySide_FreeImageFloor(benchmark::State& state) {
  for (auto _ : state) decode_and_rescale(pictures().side_by_side, 3240, 1080);
}

}  // namespace

// Each case is repeated; the minimum is the figure least disturbed by
// whatever else runs on the machine.
double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

#define PAIR_BENCHMARK(fn) \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(4)->ComputeStatistics("min", fastest)

PAIR_BENCHMARK(BM_Jpeg_FreeImageFloor);
PAIR_BENCHMARK(BM_Jpeg_LoadImageA);
PAIR_BENCHMARK(BM_Mpo_FreeImageFloor);
PAIR_BENCHMARK(BM_Mpo_LoadImageA);
PAIR_BENCHMARK(BM_SideBySide_FreeImageFloor);
PAIR_BENCHMARK(BM_SideBySide_LoadImageA);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  pictures();  // written before any timing starts
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
