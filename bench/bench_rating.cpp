// Rating reads and writes through the bridge (one exiftool kept running for
// the whole run) against one exiftool per call, the way the bridge falls
// back, on camera-sized JPEG and TIFF files.
//
// Built by CI, never run as a test. Run by hand:
//   build/bench/bench_rating
// It writes its pictures (6000 x 4000 JPEG, 3000 x 2000 TIFF, and both
// formats at 640 x 480; FreeImage's TIFFs hold one row per strip, which
// makes exiftool's rewrite slow) into a temporary folder, which also serves
// as the application data folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_appdata.h"
#include "bench/bench_photo.h"
#include "common/globals.h"
#include "common/profile.h"
#include "common/rating.h"
#include "platform/platform.h"

namespace {

// Camera-sized pictures and small ones; the small ones show what the bridge
// itself costs beside exiftool's work on the file.
struct Picture {
  const char* name;
  int w, h;
  bool tiff;
};
const Picture picture_kinds[] = {{"photo.jpg", 6000, 4000, false},
                                 {"photo.tif", 3000, 2000, true},
                                 {"small.jpg", 640, 480, false},
                                 {"small.tif", 640, 480, true}};
enum { CameraJpeg, CameraTiff, SmallJpeg, SmallTiff };

struct Pictures : benchphoto::ViewerAppData {
  std::string exiftool, output;
  std::vector<std::string> paths;
  Pictures() {
    exiftool = platform::find_exiftool("/nonexistent");
    output = appdata_path("image_rating.txt");
    unsigned seed = 1;
    for (const Picture& p : picture_kinds) {
      paths.push_back(dir + "/" + p.name);
      if (p.tiff)
        benchphoto::write_tiff_photo(paths.back(), p.w, p.h, seed++);
      else
        benchphoto::write_photo(paths.back(), p.w, p.h, seed++);
      WriteRating(exiftool, paths.back(), 3);  // the first also starts the running exiftool
    }
  }
};

const Pictures& pictures() {
  static Pictures p;
  return p;
}

void label(benchmark::State& state, const std::string& path) {
  state.SetItemsProcessed(state.iterations());
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void read_bridge(benchmark::State& state, int kind) {
  const std::string& path = pictures().paths[kind];
  int rating = 0;
  for (auto _ : state) {
    if (ReadRating(pictures().exiftool, path, &rating) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rating);
  }
  label(state, path);
}

void read_separate(benchmark::State& state, int kind) {
  const std::string& path = pictures().paths[kind];
  for (auto _ : state) {
    if (platform::run_program(rating_read_argv(pictures().exiftool, path), pictures().output.c_str()) != 0)
      state.SkipWithError("read failed");
  }
  label(state, path);
}

void write_bridge(benchmark::State& state, int kind) {
  const std::string& path = pictures().paths[kind];
  int rating = 0;
  for (auto _ : state) {
    if (WriteRating(pictures().exiftool, path, rating++ % 6) != 0) state.SkipWithError("write failed");
  }
  label(state, path);
}

void write_separate(benchmark::State& state, int kind) {
  const std::string& path = pictures().paths[kind];
  int rating = 0;
  for (auto _ : state) {
    if (platform::run_program(rating_write_argv(pictures().exiftool, path, rating++ % 6)) != 0)
      state.SkipWithError("write failed");
  }
  label(state, path);
}

}  // namespace

// Wall time: most of the work happens in exiftool, not in this process.
#define RATING_BENCHMARKS(kind)                                                                \
  BENCHMARK_CAPTURE(read_bridge, kind, kind)->Unit(benchmark::kMillisecond)->UseRealTime();    \
  BENCHMARK_CAPTURE(read_separate, kind, kind)->Unit(benchmark::kMillisecond)->UseRealTime();  \
  BENCHMARK_CAPTURE(write_bridge, kind, kind)->Unit(benchmark::kMillisecond)->UseRealTime();   \
  BENCHMARK_CAPTURE(write_separate, kind, kind)->Unit(benchmark::kMillisecond)->UseRealTime()

RATING_BENCHMARKS(CameraJpeg);
RATING_BENCHMARKS(CameraTiff);
RATING_BENCHMARKS(SmallJpeg);
RATING_BENCHMARKS(SmallTiff);

BENCHMARK_MAIN();
