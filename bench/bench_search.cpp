// The MinRating search over a long run of unrated images (MinRating 1, from
// image 1 forward, autoplay off: every image 2..n is a candidate and the
// search ends at the last): each candidate read alone through the rating
// bridge, as the search once did, against the reads ahead in growing groups
// that the search does now.
//
// Built by CI, never run as a test. Run by hand:
//   build/bench/bench_search
// It writes 2,000 small JPEGs (640 x 480) without XMP:Rating into a
// temporary folder, which also serves as the application data folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/bench_appdata.h"
#include "bench/bench_photo.h"
#include "common/globals.h"
#include "common/profile.h"
#include "common/rating.h"
#include "platform/platform.h"
#include "viewer/candidate_ratings.h"
#include "viewer/navigation.h"
#include "viewer/viewer.h"

namespace {

const int kImages = 2000;

struct Shoot : benchphoto::ViewerAppData {
  Viewer viewer;
  Shoot() {
    viewer.exiftool = platform::find_exiftool("/nonexistent");
    const std::string first = dir + "/img_1.jpg";
    benchphoto::write_photo(first, 640, 480, 1);
    viewer.table.path.assign(kImages + 1, "");
    viewer.table.path[1] = first;
    for (int i = 2; i <= kImages; ++i) {
      viewer.table.path[i] = dir + "/img_" + std::to_string(i) + ".jpg";
      std::filesystem::copy_file(first, viewer.table.path[i]);
    }
    viewer.table.n = kImages;
    viewer.settings.StartwithImage = 1;
    viewer.autoplay.on = false;
    int rating = 0;
    ReadRating(viewer.exiftool, first, &rating);  // starts the running exiftool
  }
};

Shoot& shoot() {
  static Shoot s;
  return s;
}

const int kMinRating = 1;

void search_reading_each_alone(benchmark::State& state) {
  Viewer& v = shoot().viewer;
  for (auto _ : state) {
    int i = 2;
    while (read_image_rating(v, i) < kMinRating && i < v.table.n) ++i;
    benchmark::DoNotOptimize(i);
  }
  state.counters["candidates"] = kImages - 1;
}

void search_reading_ahead(benchmark::State& state) {
  Viewer& v = shoot().viewer;
  for (auto _ : state) {
    CandidateRatings ratings(v, true);
    int i = 2;
    while (ratings.rating(i) < kMinRating && i < v.table.n) ++i;
    ratings.finish();
    benchmark::DoNotOptimize(i);
  }
  state.counters["candidates"] = kImages - 1;
}

}  // namespace

// Wall time: most of the work happens in exiftool, not in this process.
BENCHMARK(search_reading_each_alone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(search_reading_ahead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
