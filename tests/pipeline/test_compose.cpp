// Composition kernels: the row split, the values each kernel writes, the
// rows the filtering kernels leave to the caller, and the same bytes for any
// team size.
#include "pipeline/compose.h"

#include "pipeline/anaglyph_row.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Wraps a 32-bit ARGB8888 surface so that SDL_FreeSurface runs when the pointer goes out of scope.
// EXPECT_NE only records a failure, so a null pointer is still returned to the caller.
SurfacePtr make_surface(int w, int h) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888),
               &SDL_FreeSurface);
  EXPECT_NE(s, nullptr);
  return s;
}

// Rows are found through the pitch rather than 4 * w, because SDL may pad each row; pixel then
// adds 4 bytes per ARGB8888 pixel.
uint8_t* row(SDL_Surface* s, int y) { return static_cast<uint8_t*>(s->pixels) + y * s->pitch; }
uint8_t* pixel(SDL_Surface* s, int x, int y) { return row(s, y) + 4 * x; }

// Deterministic pseudo-random fill: a 32-bit linear congruential step for each byte, keeping only
// the top byte because the low bits of such a generator repeat quickly. The whole pitch is filled,
// padding included, so a given seed always gives the same picture.
void fill_random(SDL_Surface* s, uint32_t seed) {
  for (int y = 0; y < s->h; ++y)
    for (int i = 0; i < s->pitch; ++i) {
      seed = seed * 1664525u + 1013904223u;
      row(s, y)[i] = static_cast<uint8_t>(seed >> 24);
    }
}

// Marker byte for destinations: a row still made of nothing else is taken as one the kernel did
// not write.
const uint8_t kUntouched = 0xAB;

void fill_byte(SDL_Surface* s, uint8_t v) {
  for (int y = 0; y < s->h; ++y) std::fill(row(s, y), row(s, y) + s->pitch, v);
}

// Scans the full pitch, so a write into the padding also counts as touching the row.
bool row_untouched(SDL_Surface* s, int y) {
  for (int i = 0; i < s->pitch; ++i)
    if (row(s, y)[i] != kUntouched) return false;
  return true;
}

// Copies h * pitch bytes, padding included, so comparing two results also compares their padding.
std::vector<uint8_t> bytes_of(SDL_Surface* s) {
  const uint8_t* p = static_cast<const uint8_t*>(s->pixels);
  return std::vector<uint8_t>(p, p + s->h * s->pitch);
}

// Runs the kernel as the viewer does, with a team of `threads`.
void run_with_team(ComposeKernel kernel, const ComposeArgs& args, int threads) {
  // Turning dynamic adjustment off stops the runtime from handing out fewer threads than asked
  // for. Only the thread count is put back afterwards.
  const int before = omp_get_max_threads();
  omp_set_dynamic(0);
  omp_set_num_threads(threads);
  compose_parallel(kernel, args);
  omp_set_num_threads(before);
}

// An eye pair with random pixels and untouched destinations.
struct Frame {
  // Left and right get different seeds so the two eyes never match, and both destinations start as
  // marker bytes. dest_width lets side-by-side get a destination twice the eye width. args only
  // borrows the surfaces' pixels, so it is valid only while this Frame lives.
  Frame(int w, int h, int dest_width)
      : left(make_surface(w, h)),
        right(make_surface(w, h)),
        dest(make_surface(dest_width, h)),
        dest2(make_surface(dest_width, h)) {
    fill_random(left.get(), 1);
    fill_random(right.get(), 2);
    fill_byte(dest.get(), kUntouched);
    fill_byte(dest2.get(), kUntouched);
    args.width = w;
    args.height = h;
    args.dest = static_cast<uint8_t*>(dest->pixels);
    args.destPitch = dest->pitch;
    args.dest2 = static_cast<uint8_t*>(dest2->pixels);
    args.dest2Pitch = dest2->pitch;
    args.left = static_cast<const uint8_t*>(left->pixels);
    args.leftPitch = left->pitch;
    args.right = static_cast<const uint8_t*>(right->pixels);
    args.rightPitch = right->pitch;
  }
  SurfacePtr left, right, dest, dest2;
  ComposeArgs args;
};

// --- row split ---

struct SplitCase {
  // One row split: rows shared by a team of threads, the thread index asked about, and the first
  // row and row count that thread should get.
  int rows, threads, thread, first, count;
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failure messages.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.rows << " rows, thread " << c.thread << " of " << c.threads;
}

class RowSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RowSplit, GivesTheThreadItsBlock) {
  const SplitCase& c = GetParam();
  const RowBlock b = compose_row_block(c.rows, c.threads, c.thread);
  EXPECT_EQ(b.first, c.first);
  EXPECT_EQ(b.count, c.count);
}

// 1000 rows over 3 threads leaves remainder 1, so thread 0 gets 334 rows from 0, and threads 1 and
// 2 get 333 rows from 334 and 667. With 4 rows over 15 threads, threads 0 to 3 get one row each
// and the rest get empty blocks starting at 4. 2160 over 15 divides evenly into 144 rows, so
// thread 14 starts at 14 * 144 = 2016. Zero rows gives an empty block at 0.
INSTANTIATE_TEST_SUITE_P(Cases, RowSplit,
                         ::testing::Values(SplitCase{1000, 3, 0, 0, 334},
                                           SplitCase{1000, 3, 1, 334, 333},
                                           SplitCase{1000, 3, 2, 667, 333},
                                           SplitCase{4, 15, 0, 0, 1},
                                           SplitCase{4, 15, 3, 3, 1},
                                           SplitCase{4, 15, 4, 4, 0},
                                           SplitCase{4, 15, 14, 4, 0},
                                           SplitCase{2160, 15, 14, 2016, 144},
                                           SplitCase{0, 3, 1, 0, 0}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                           const SplitCase& c = info.param;
                           // Builds names such as h1000_t3_thread0; gtest accepts only letters,
                           // digits and underscores.
                           return "h" + std::to_string(c.rows) + "_t" + std::to_string(c.threads) + "_thread" +
                                  std::to_string(c.thread);
                         });

// Exhaustive over 0..70 rows and 1..17 threads, with more threads than rows included: each block
// starts where the previous one ended, holds floor(rows / threads) or one more row, and the blocks
// add up to exactly the row count.
TEST(RowSplitCover, BlocksAreContiguousInThreadOrderAndCoverEveryRowOnce) {
  for (int rows = 0; rows <= 70; ++rows)
    for (int threads = 1; threads <= 17; ++threads) {
      int next = 0;
      for (int t = 0; t < threads; ++t) {
        const RowBlock b = compose_row_block(rows, threads, t);
        ASSERT_EQ(b.first, next) << rows << " rows, " << threads << " threads, thread " << t;
        ASSERT_GE(b.count, rows / threads);
        ASSERT_LE(b.count, rows / threads + 1);
        next += b.count;
      }
      ASSERT_EQ(next, rows);
    }
}

// Each thread of a real region writes exactly its own block, and every
// kernel only the rows of it that the kernel owns: give every thread its own
// destinations and see which rows each one filled.
struct TeamCase {
  int rows, threads;
};

void PrintTo(const TeamCase& c, std::ostream* os) { *os << c.rows << " rows, " << c.threads << " threads"; }

// dest_width_factor multiplies the eye width to size the destination (2 for side-by-side).
// second_destination marks the kernel that is expected to write dest2.
struct RowsKernel {
  std::string name;
  ComposeKernel kernel;
  int dest_width_factor;
  bool second_destination;
};

void PrintTo(const RowsKernel& k, std::ostream* os) { *os << k.name; }

// The rows the caller writes itself before the region.
bool caller_row(ComposeKernel kernel, int y, int h) {
  if (kernel == ComposeInterlaced) return y == 0 || y == h - 1;
  // Interlaced leaves the first and last rows to the caller. Top-bottom leaves the first and last
  // row of each half; for example, with h = 10 these are rows 0, 4, 5 and 9.
  if (kernel == ComposeTopBottom) return y == 0 || y == h / 2 - 1 || y == h / 2 || y == h - 1;
  return false;
}

class KernelRowsPerThread : public ::testing::TestWithParam<std::tuple<RowsKernel, TeamCase>> {};

// Calls the kernel directly inside a parallel region, as compose_parallel would, but gives each
// thread its own destinations, so every written row can be traced to the thread that wrote it.
TEST_P(KernelRowsPerThread, EachThreadWritesOnlyItsBlock) {
  const RowsKernel& k = std::get<0>(GetParam());
  const TeamCase c = std::get<1>(GetParam());
  const int w = 3;
  Frame f(w, c.rows, w * k.dest_width_factor);
  // dests2 always have the eye width, because only the two-display kernel writes them, one eye row
  // per row.
  std::vector<SurfacePtr> dests, dests2;
  for (int t = 0; t < c.threads; ++t) {
    dests.push_back(make_surface(w * k.dest_width_factor, c.rows));
    fill_byte(dests.back().get(), kUntouched);
    dests2.push_back(make_surface(w, c.rows));
    fill_byte(dests2.back().get(), kUntouched);
  }
  int team = 0;
  omp_set_dynamic(0);
#pragma omp parallel num_threads(c.threads)
  {
    // A private copy per thread, so redirecting dest does not race on the shared f.args.
    ComposeArgs mine = f.args;
    mine.dest = static_cast<uint8_t*>(dests[omp_get_thread_num()]->pixels);
    mine.dest2 = static_cast<uint8_t*>(dests2[omp_get_thread_num()]->pixels);
    k.kernel(mine);
#pragma omp single
    // Records the team the runtime actually formed; the assertion below needs it to equal the
    // requested size, or the expected blocks would not apply.
    team = omp_get_num_threads();
  }
  ASSERT_EQ(team, c.threads);
  for (int t = 0; t < c.threads; ++t) {
    const RowBlock b = compose_row_block(c.rows, c.threads, t);
    for (int y = 0; y < c.rows; ++y) {
      // A row belongs to thread t if it lies in t's block and is not one of the rows left to the
      // caller.
      const bool mine = y >= b.first && y < b.first + b.count && !caller_row(k.kernel, y, c.rows);
      EXPECT_EQ(!row_untouched(dests[t].get(), y), mine) << "thread " << t << " row " << y;
      EXPECT_EQ(!row_untouched(dests2[t].get(), y), mine && k.second_destination)
          << "thread " << t << " row " << y << " of the second destination";
    }
  }
}

// The team cases include 4 rows over 15 threads, where most blocks are empty; 31 = 15 * 2 + 1,
// where only thread 0 gets an extra row; and 7 over 3, which splits as 3, 2, 2.
INSTANTIATE_TEST_SUITE_P(
    Teams, KernelRowsPerThread,
    ::testing::Combine(::testing::Values(RowsKernel{"Copy", ComposeCopy, 1, false},
                                         RowsKernel{"Anaglyph", ComposeAnaglyph, 1, false},
                                         RowsKernel{"Interlaced", ComposeInterlaced, 1, false},
                                         RowsKernel{"Mono", ComposeMono, 1, false},
                                         RowsKernel{"TopBottom", ComposeTopBottom, 1, false},
                                         RowsKernel{"SideBySide", ComposeSideBySide, 2, false},
                                         RowsKernel{"TwoDisplays", ComposeTwoDisplays, 1, true}),
                       ::testing::Values(TeamCase{1000, 3}, TeamCase{4, 15}, TeamCase{31, 15},
                                         TeamCase{7, 3})),
    [](const ::testing::TestParamInfo<std::tuple<RowsKernel, TeamCase>>& info) {
      const TeamCase& c = std::get<1>(info.param);
      return std::get<0>(info.param).name + "_h" + std::to_string(c.rows) + "_t" +
             std::to_string(c.threads);
    });

// --- anaglyph ---

struct AnaglyphCase {
  // Bytes in memory order; expected is the destination pixel in the same order.
  std::array<uint8_t, 4> left, right;  // B, G, R, A
  std::array<uint8_t, 4> expected;
};

void PrintTo(const AnaglyphCase& c, std::ostream* os) {
  *os << "left BGRA";
  for (int v : c.left) *os << ' ' << v;
  *os << ", right BGRA";
  for (int v : c.right) *os << ' ' << v;
}

class Anaglyph : public ::testing::TestWithParam<AnaglyphCase> {};

// Every pixel of the 3 x 2 frame holds the same pair. A team of 3 over 2 rows also runs a thread
// with an empty block.
TEST_P(Anaglyph, RedFromLeftGreyCyanFromRightGreyLeftAlpha) {
  const AnaglyphCase& c = GetParam();
  Frame f(3, 2, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int k = 0; k < 4; ++k) {
        pixel(f.left.get(), x, y)[k] = c.left[k];
        pixel(f.right.get(), x, y)[k] = c.right[k];
      }
  run_with_team(ComposeAnaglyph, f.args, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int k = 0; k < 4; ++k) ASSERT_EQ(pixel(f.dest.get(), x, y)[k], c.expected[k]) << k;
}

// Worked example for the fourth case: left red 0 with blue 255 gives a grey of 0.2 * 255 = 51 in
// red. Right B, G, R = 1, 2, 3 gives 0.3 * 3 + 0.5 * 2 + 0.2 * 1 = 2.1, truncated to 2, in both
// green and blue. Alpha 9 comes from the left pixel.
INSTANTIATE_TEST_SUITE_P(
    Cases, Anaglyph,
    ::testing::Values(
        AnaglyphCase{{255, 255, 255, 0x80}, {0, 0, 0, 255}, {0, 0, 255, 0x80}},
        AnaglyphCase{{100, 100, 100, 255}, {0, 0, 0, 255}, {0, 0, 100, 255}},
        // 0.3 red, 0.5 green, 0.2 blue, truncated; right alpha unused.
        AnaglyphCase{{0, 0, 255, 7}, {0, 255, 0, 0}, {127, 127, 76, 7}},
        AnaglyphCase{{255, 0, 0, 9}, {1, 2, 3, 200}, {2, 2, 51, 9}},
        AnaglyphCase{{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 0, 0}},
        AnaglyphCase{{7, 13, 201, 1}, {99, 0, 17, 2}, {24, 24, 68, 1}}),
    [](const ::testing::TestParamInfo<AnaglyphCase>& info) {
      std::string name = "left";
      for (int v : info.param.left) name += "_" + std::to_string(v);
      name += "_right";
      for (int v : info.param.right) name += "_" + std::to_string(v);
      return name;
    });

// Every (R, G, B) byte triple, 2^24 of them, against the grey value worked
// out directly in double precision: the kernel must give these bytes on any
// processor, whichever version of the row it runs.
int reference_grey(int r, int g, int b) {
  // Red and green are added first, then blue; fixing this grouping fixes how the double rounds.
  // The sum is truncated toward zero and capped at 255.
  const double sum = (0.3 * r + 0.5 * g) + 0.2 * b;
  const int grey = static_cast<int>(sum);
  return grey > 255 ? 255 : grey;
}

// 4096 * 4096 = 2^24, one pixel for each 24-bit triple.
const int kTripleSide = 4096;  // 4096 x 4096 pixels = every triple once

// Pixel i holds triple i (B low byte) in the left picture and triple
// i ^ 0x5A5A5A with a byte alpha in the right one, so each picture meets
// every triple and a pixel pairs two different triples.
uint32_t left_triple(uint32_t i) { return (i & 0xFFFFFFu) | ((i * 37u) << 24); }
// XOR with a fixed 24-bit mask is a one-to-one map on the triples, so the right picture also meets
// each triple exactly once. The alpha byte is the low byte of a multiple of i, so alpha varies
// too.
uint32_t right_triple(uint32_t i) { return ((i ^ 0x5A5A5Au) & 0xFFFFFFu) | ((i * 11u) << 24); }

// Reads R, G and B from bits 16 to 23, 8 to 15 and 0 to 7 of an ARGB word. The result keeps the
// left alpha, puts the left grey in red, and puts the right grey in both green and blue.
uint32_t expected_anaglyph(uint32_t left, uint32_t right) {
  const uint32_t gl = static_cast<uint32_t>(
      reference_grey((left >> 16) & 0xFF, (left >> 8) & 0xFF, left & 0xFF));
  const uint32_t gr = static_cast<uint32_t>(
      reference_grey((right >> 16) & 0xFF, (right >> 8) & 0xFF, right & 0xFF));
  return (left & 0xFF000000u) | (gl << 16) | (gr << 8) | gr;
}

TEST(AnaglyphEveryTriple, KernelMatchesTheDoubleFormula) {
  // Four 4096 x 4096 ARGB surfaces, 64 MiB each. The pixels are written with memcpy so each word
  // goes in as stored bytes, without alignment or aliasing concerns.
  Frame f(kTripleSide, kTripleSide, kTripleSide);
  for (int y = 0; y < kTripleSide; ++y)
    for (int x = 0; x < kTripleSide; ++x) {
      const uint32_t i = static_cast<uint32_t>(y) * kTripleSide + x;
      const uint32_t l = left_triple(i), r = right_triple(i);
      std::memcpy(pixel(f.left.get(), x, y), &l, 4);
      std::memcpy(pixel(f.right.get(), x, y), &r, 4);
    }
  // Runs with whatever team the runtime currently provides; the bytes must not depend on it.
  compose_parallel(ComposeAnaglyph, f.args);
  for (int y = 0; y < kTripleSide; ++y)
    for (int x = 0; x < kTripleSide; ++x) {
      const uint32_t i = static_cast<uint32_t>(y) * kTripleSide + x;
      uint32_t got;
      std::memcpy(&got, pixel(f.dest.get(), x, y), 4);
      ASSERT_EQ(got, expected_anaglyph(left_triple(i), right_triple(i)))
          << "left BGR " << (i & 0xFF) << ' ' << ((i >> 8) & 0xFF) << ' ' << ((i >> 16) & 0xFF);
    }
}

// Each version of the row this processor can run, over every triple, with
// row widths that leave a tail for the narrower steps and rows starting at
// every pixel of a cache line.
TEST(AnaglyphEveryTriple, EveryRowVersionMatchesTheDoubleFormula) {
  int count = 0;
  // The table comes from the library; an entry whose row pointer is null is skipped as one this
  // processor cannot run.
  const AnaglyphRowVersion* versions = anaglyph_row_versions(&count);
  ASSERT_GE(count, 1);
  ASSERT_NE(versions[0].row, nullptr) << "the portable version always runs";
  // 2^24 = 4093 * 4099 + 9, so the last chunk is only 9 pixels long, and no chunk width lines up
  // with a vector step.
  const int width = 4093;  // not a multiple of any step
  const int line = 16;     // pixels in a 64-byte cache line
  // Each buffer gets one extra cache line of pixels so that rows shifted by up to 15 pixels still
  // fit.
  std::vector<uint32_t> left(width + line), right(width + line), dest(width + line);
  for (int v = 0; v < count; ++v) {
    if (versions[v].row == nullptr) continue;
    SCOPED_TRACE(versions[v].name);
    for (uint32_t first = 0; first < (1u << 24); first += width) {
      const int n = static_cast<int>(std::min<uint32_t>(width, (1u << 24) - first));
      // Each successive chunk starts one pixel further in, cycling through 16 start offsets, 4
      // bytes apart.
      const int shift = static_cast<int>(first / width) % line;
      uint32_t* l = left.data() + shift;
      uint32_t* r = right.data() + shift;
      uint32_t* d = dest.data() + shift;
      for (int x = 0; x < n; ++x) {
        l[x] = left_triple(first + x);
        r[x] = right_triple(first + x);
      }
      versions[v].row(reinterpret_cast<uint8_t*>(d), reinterpret_cast<const uint8_t*>(l),
                      reinterpret_cast<const uint8_t*>(r), n);
      for (int x = 0; x < n; ++x)
        ASSERT_EQ(d[x], expected_anaglyph(l[x], r[x])) << "triple " << first + x;
    }
  }
}

// Grey pixels (B = G = R) all have sums that are multiples of ten, the case
// the integer row leaves to the double arithmetic; a row of grey stretches
// between coloured ones, for every version.
TEST(AnaglyphRows, GreyStretchesBetweenColouredOnes) {
  // Stretches of 700 pixels alternate: 0 to 699, 1400 to 2099 and 2800 to 2999 are grey, the
  // others coloured. A grey left pixel v has 3R + 5G + 2B = 10v; its right partner is 255 - v.
  // Coloured pixels take raw generator words, so their alpha varies.
  int count = 0;
  const AnaglyphRowVersion* versions = anaglyph_row_versions(&count);
  const int width = 3000;
  std::vector<uint32_t> left(width), right(width), dest(width);
  uint32_t seed = 3;
  for (int x = 0; x < width; ++x) {
    seed = seed * 1664525u + 1013904223u;
    const bool grey = (x / 700) % 2 == 0;
    const uint32_t v = (seed >> 8) & 0xFF;
    left[x] = grey ? (v * 0x010101u) | 0x80000000u : seed;
    right[x] = grey ? ((255 - v) * 0x010101u) : seed * 7u;
  }
  for (int v = 0; v < count; ++v) {
    if (versions[v].row == nullptr) continue;
    SCOPED_TRACE(versions[v].name);
    versions[v].row(reinterpret_cast<uint8_t*>(dest.data()),
                    reinterpret_cast<const uint8_t*>(left.data()),
                    reinterpret_cast<const uint8_t*>(right.data()), width);
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(dest[x], expected_anaglyph(left[x], right[x])) << "pixel " << x;
  }
}

// --- filtering kernels ---

// (E[s-1] + 2 E[s] + E[s+1]) >> 2 for every byte of row s of eye E.
std::vector<uint8_t> filtered(SDL_Surface* eye, int s) {
  // A vertical 1-2-1 filter divided by 4 with a shift. Row s needs both neighbours, so s must lie
  // strictly inside the eye. For example, neighbours of 255 and 0 around a centre of 0 give (255 +
  // 0 + 0) >> 2 = 63.
  std::vector<uint8_t> out(4 * eye->w);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>((row(eye, s - 1)[i] + 2 * row(eye, s)[i] + row(eye, s + 1)[i]) >> 2);
  return out;
}

// Only the 4 * w pixel bytes, padding excluded.
std::vector<uint8_t> row_bytes(SDL_Surface* s, int y) {
  return std::vector<uint8_t>(row(s, y), row(s, y) + 4 * s->w);
}

struct Source {
  char eye;  // 'L' or 'R'
  int row;
};

// first_line_index is copied into FirstLineIndex. written maps each destination row the kernel
// fills to its eye and source row; every unlisted row must still hold marker bytes.
struct FilterCase {
  std::string name;
  ComposeKernel kernel;
  int height;
  int first_line_index;
  std::map<int, Source> written;  // destination row -> filtered source row
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FilterRows : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterRows, WritesTheFilteredSourceRowsAndLeavesTheRestToTheCaller) {
  const FilterCase& c = GetParam();
  Frame f(5, c.height, 5);
  f.args.FirstLineIndex = c.first_line_index;
  run_with_team(c.kernel, f.args, 3);
  for (int y = 0; y < c.height; ++y) {
    const auto it = c.written.find(y);
    if (it == c.written.end()) {
      EXPECT_TRUE(row_untouched(f.dest.get(), y)) << "row " << y << " is the caller's";
      continue;
    }
    SDL_Surface* eye = it->second.eye == 'L' ? f.left.get() : f.right.get();
    EXPECT_EQ(row_bytes(f.dest.get(), y), filtered(eye, it->second.row)) << "row " << y;
  }
}

// With interlaced and FirstLineIndex 0, even rows are filtered from the left eye and odd rows from
// the right; any nonzero index swaps the eyes. Top-bottom with h = 10 has halves of 5 rows: top
// rows 1 to 3 take left rows 2, 4 and 6, and bottom rows 6 to 8 take right rows 2, 4 and 6. At
// heights 2 and 4 every row is left to the caller.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterRows,
    ::testing::Values(
        FilterCase{"InterlacedTwoRows", ComposeInterlaced, 2, 0, {}},
        FilterCase{"InterlacedFour", ComposeInterlaced, 4, 0, {{1, {'R', 1}}, {2, {'L', 2}}}},
        FilterCase{"InterlacedSix", ComposeInterlaced, 6, 0,
                   {{1, {'R', 1}}, {2, {'L', 2}}, {3, {'R', 3}}, {4, {'L', 4}}}},
        FilterCase{"InterlacedSixOddLeft", ComposeInterlaced, 6, 1,
                   {{1, {'L', 1}}, {2, {'R', 2}}, {3, {'L', 3}}, {4, {'R', 4}}}},
        FilterCase{"InterlacedNonZeroActsAsOne", ComposeInterlaced, 6, 5,
                   {{1, {'L', 1}}, {2, {'R', 2}}, {3, {'L', 3}}, {4, {'R', 4}}}},
        FilterCase{"InterlacedSeven", ComposeInterlaced, 7, 0,
                   {{1, {'R', 1}}, {2, {'L', 2}}, {3, {'R', 3}}, {4, {'L', 4}}, {5, {'R', 5}}}},
        FilterCase{"TopBottomTwo", ComposeTopBottom, 2, 0, {}},
        FilterCase{"TopBottomFour", ComposeTopBottom, 4, 0, {}},
        FilterCase{"TopBottomSix", ComposeTopBottom, 6, 0, {{1, {'L', 2}}, {4, {'R', 2}}}},
        FilterCase{"TopBottomSeven", ComposeTopBottom, 7, 0,
                   {{1, {'L', 2}}, {4, {'R', 1}}, {5, {'R', 3}}}},
        FilterCase{"TopBottomTen", ComposeTopBottom, 10, 0,
                   {{1, {'L', 2}}, {2, {'L', 4}}, {3, {'L', 6}}, {6, {'R', 2}}, {7, {'R', 4}},
                    {8, {'R', 6}}}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// All left pixels are black with alpha 255, and left row 3 is white. Rows 2 and 4 are even, so
// they come from the left eye and have row 3 as a neighbour: colour (255 + 0 + 0) >> 2 = 63, alpha
// (255 + 510 + 255) >> 2 = 255. Row 3 is odd and comes from the right eye.
TEST(Interlaced, OneWhiteRowSpreadsAQuarterIntoItsNeighbours) {
  Frame f(4, 7, 4);
  fill_byte(f.left.get(), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 4; ++x) pixel(f.left.get(), x, y)[3] = 255;
  std::fill(row(f.left.get(), 3), row(f.left.get(), 3) + 16, 255);
  f.args.FirstLineIndex = 0;
  run_with_team(ComposeInterlaced, f.args, 3);
  for (int y : {2, 4})
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = pixel(f.dest.get(), x, y);
      EXPECT_EQ(p[0], 63);
      EXPECT_EQ(p[1], 63);
      EXPECT_EQ(p[2], 63);
      EXPECT_EQ(p[3], 255);
    }
  EXPECT_EQ(row_bytes(f.dest.get(), 3), filtered(f.right.get(), 3));
}

TEST(Interlaced, NeighbourRowsFollowTheEyePitch) {
  // Eye surfaces whose rows are padded: the rows above and below are one
  // pitch away, not one row of pixels.
  const int w = 3, h = 6, pitch = 4 * w + 8;
  std::vector<uint8_t> left_bytes(pitch * h), right_bytes(pitch * h);
  // The surfaces borrow the vectors' bytes. The vectors are declared first, so they are destroyed
  // after the surfaces.
  SurfacePtr left(SDL_CreateRGBSurfaceWithFormatFrom(left_bytes.data(), w, h, 32, pitch,
                                                     SDL_PIXELFORMAT_ARGB8888),
                  &SDL_FreeSurface);
  SurfacePtr right(SDL_CreateRGBSurfaceWithFormatFrom(right_bytes.data(), w, h, 32, pitch,
                                                      SDL_PIXELFORMAT_ARGB8888),
                   &SDL_FreeSurface);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  fill_random(left.get(), 5);
  fill_random(right.get(), 6);
  Frame f(w, h, w);
  f.args.left = left_bytes.data();
  f.args.leftPitch = pitch;
  f.args.right = right_bytes.data();
  f.args.rightPitch = pitch;
  run_with_team(ComposeInterlaced, f.args, 3);
  for (int y = 1; y < h - 1; ++y)
    EXPECT_EQ(row_bytes(f.dest.get(), y), filtered(y % 2 == 0 ? left.get() : right.get(), y)) << y;
}

// --- boundary rows: together with the kernel every row is written ---

TEST(Boundary, InterlacedOddLeftTakesRowZeroFromTheRightAndTheLastRowFromTheLeft) {
  // With FirstLineIndex 1, row 0 (even) is copied from the right eye and row 1079 (odd) from the
  // left. The boundary call comes first, and then a team of 15 must fill every row in between.
  Frame f(3, 1080, 3);
  f.args.FirstLineIndex = 1;
  ComposeInterlacedBoundary(f.args);
  run_with_team(ComposeInterlaced, f.args, 15);
  EXPECT_EQ(row_bytes(f.dest.get(), 0), row_bytes(f.right.get(), 0));
  EXPECT_EQ(row_bytes(f.dest.get(), 1079), row_bytes(f.left.get(), 1079));
  for (int y = 1; y < 1079; ++y) ASSERT_FALSE(row_untouched(f.dest.get(), y)) << y;
}

TEST(Boundary, InterlacedEvenLeftWithOddHeight) {
  // Without the kernel only rows 0 and 6 are written; both are even, so both come unfiltered from
  // the left eye.
  Frame f(3, 7, 3);
  f.args.FirstLineIndex = 0;
  ComposeInterlacedBoundary(f.args);
  EXPECT_EQ(row_bytes(f.dest.get(), 0), row_bytes(f.left.get(), 0));
  EXPECT_EQ(row_bytes(f.dest.get(), 6), row_bytes(f.left.get(), 6));
  for (int y = 1; y < 6; ++y) EXPECT_TRUE(row_untouched(f.dest.get(), y));
}

struct TopBottomBoundaryCase {
  int height;
  std::map<int, Source> rows;  // destination row -> unfiltered source row
};

void PrintTo(const TopBottomBoundaryCase& c, std::ostream* os) { *os << "h " << c.height; }

class TopBottomBoundary : public ::testing::TestWithParam<TopBottomBoundaryCase> {};

// First checks that the boundary call alone writes exactly its four rows, copied unfiltered; then
// the kernel must fill all the rest.
TEST_P(TopBottomBoundary, CopiesTheFourRowsUnfiltered) {
  const TopBottomBoundaryCase& c = GetParam();
  Frame f(3, c.height, 3);
  ComposeTopBottomBoundary(f.args);
  for (int y = 0; y < c.height; ++y) {
    const auto it = c.rows.find(y);
    if (it == c.rows.end()) {
      EXPECT_TRUE(row_untouched(f.dest.get(), y)) << y;
      continue;
    }
    SDL_Surface* eye = it->second.eye == 'L' ? f.left.get() : f.right.get();
    EXPECT_EQ(row_bytes(f.dest.get(), y), row_bytes(eye, it->second.row)) << y;
  }
  run_with_team(ComposeTopBottom, f.args, 15);
  for (int y = 0; y < c.height; ++y) EXPECT_FALSE(row_untouched(f.dest.get(), y)) << y;
}

// At height 1080 the halves are 540 rows; top row k takes left row 2k and bottom row 540 + k takes
// right row 2k, so rows 539 and 1079 both use source row 1078. At 1081 the bottom half has 541
// rows, and its last row takes right row 1079.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopBottomBoundary,
    ::testing::Values(
        TopBottomBoundaryCase{1081, {{0, {'L', 0}}, {539, {'L', 1078}}, {540, {'R', 0}}, {1080, {'R', 1079}}}},
        TopBottomBoundaryCase{1080, {{0, {'L', 0}}, {539, {'L', 1078}}, {540, {'R', 0}}, {1079, {'R', 1078}}}},
        TopBottomBoundaryCase{4, {{0, {'L', 0}}, {1, {'L', 2}}, {2, {'R', 0}}, {3, {'R', 2}}}},
        TopBottomBoundaryCase{7, {{0, {'L', 0}}, {2, {'L', 4}}, {3, {'R', 0}}, {6, {'R', 5}}}}),
    [](const ::testing::TestParamInfo<TopBottomBoundaryCase>& info) {
      return "h" + std::to_string(info.param.height);
    });

// --- the copying kernels ---

TEST(CopyKernels, CopyAndMonoCopyTheLeftPictureAndNeverReadTheRight) {
  // Setting right to null with pitch 0 means any read of the right eye would fault. The 8-pixel
  // destination is wider than the 6-pixel eye: 24 bytes per row are copied, and the rest up to the
  // pitch keeps its marker bytes.
  for (ComposeKernel kernel : {ComposeCopy, ComposeMono}) {
    Frame f(6, 9, 8);  // destination wider than the view: its extra columns stay
    f.args.right = nullptr;
    f.args.rightPitch = 0;
    run_with_team(kernel, f.args, 3);
    for (int y = 0; y < 9; ++y) {
      ASSERT_TRUE(std::equal(row(f.left.get(), y), row(f.left.get(), y) + 24, row(f.dest.get(), y)));
      for (int i = 24; i < f.dest->pitch; ++i) ASSERT_EQ(row(f.dest.get(), y)[i], kUntouched);
    }
  }
}

TEST(CopyKernels, SideBySidePutsTheRightRowAfterTheLeftRow) {
  // The destination is 10 pixels wide: bytes 0 to 19 of each row come from the left eye, and bytes
  // 20 to 39 from the right.
  Frame f(5, 7, 10);
  run_with_team(ComposeSideBySide, f.args, 3);
  for (int y = 0; y < 7; ++y) {
    EXPECT_TRUE(std::equal(row(f.left.get(), y), row(f.left.get(), y) + 20, row(f.dest.get(), y)));
    EXPECT_TRUE(std::equal(row(f.right.get(), y), row(f.right.get(), y) + 20, row(f.dest.get(), y) + 20));
  }
}

TEST(CopyKernels, TwoDisplaysSendsEachEyeToItsOwnSurface) {
  Frame f(5, 7, 5);
  run_with_team(ComposeTwoDisplays, f.args, 3);
  // Whole buffers, padding included, match because each destination has the same width and format
  // as its eye.
  EXPECT_EQ(bytes_of(f.dest.get()), bytes_of(f.left.get()));
  EXPECT_EQ(bytes_of(f.dest2.get()), bytes_of(f.right.get()));
}

// --- any team size gives the same frame ---

struct KernelCase {
  std::string name;
  ComposeKernel kernel;
  int dest_width_factor;
};

void PrintTo(const KernelCase& k, std::ostream* os) { *os << k.name; }

class SameBytesForAnyTeam
    : public ::testing::TestWithParam<std::tuple<KernelCase, int /*height*/>> {};

// Each team size gets a fresh Frame with the same seeds, so the inputs are identical. Whole
// destinations are compared against the one-thread run, including caller rows that stay as marker
// bytes. Height 4 gives 15 threads more blocks than rows.
TEST_P(SameBytesForAnyTeam, OneThreeAndFifteenThreads) {
  const KernelCase& k = std::get<0>(GetParam());
  const int h = std::get<1>(GetParam());
  const int w = 17;
  std::vector<uint8_t> first, first2;
  for (int threads : {1, 3, 15}) {
    Frame f(w, h, w * k.dest_width_factor);
    f.args.FirstLineIndex = 1;
    run_with_team(k.kernel, f.args, threads);
    if (threads == 1) {
      first = bytes_of(f.dest.get());
      first2 = bytes_of(f.dest2.get());
      continue;
    }
    EXPECT_EQ(bytes_of(f.dest.get()), first) << threads << " threads";
    EXPECT_EQ(bytes_of(f.dest2.get()), first2) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, SameBytesForAnyTeam,
    ::testing::Combine(::testing::Values(KernelCase{"Copy", ComposeCopy, 1},
                                         KernelCase{"Anaglyph", ComposeAnaglyph, 1},
                                         KernelCase{"Interlaced", ComposeInterlaced, 1},
                                         KernelCase{"Mono", ComposeMono, 1},
                                         KernelCase{"TopBottom", ComposeTopBottom, 1},
                                         KernelCase{"SideBySide", ComposeSideBySide, 2},
                                         KernelCase{"TwoDisplays", ComposeTwoDisplays, 1}),
                       ::testing::Values(4, 23, 100)),
    [](const ::testing::TestParamInfo<std::tuple<KernelCase, int>>& info) {
      // Names such as Interlaced_h23, from the kernel name and the height.
      return std::get<0>(info.param).name + "_h" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
