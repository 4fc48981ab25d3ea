// Cost of the sorter's own work per image, apart from exiftool: deriving
// and checking every partner of a rated image.
#include <benchmark/benchmark.h>

#include "sorter/partners.h"

static void BM_DeriveAllPartners(benchmark::State& state) {
  SorterSettings s;
  s.Subfolder = FolderZl;
  s.Sort_za = s.Sort_zlr = s.Sort_zs = s.Sort_ze_mpo = 1;
  const std::string rated = "/home/photographer/shoots/2024-05-01 Alps/zl/img_0001_zl.jpg";
  PartnerPaths partners;
  for (auto _ : state) {
    PartnerCheck c = derive_partners(rated, s, partners);
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(partners);
  }
}
BENCHMARK(BM_DeriveAllPartners);

BENCHMARK_MAIN();
