// Ghost reduction: worked values, the 32-bit float rounding of the
// crosstalk, backups and the saved flag, and pairs it must leave alone.
#include "pipeline/ghost.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using Bgr = std::array<uint8_t, 3>;

SDL_Surface* make_surface(int w, int h) {
  return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

uint8_t* pixel(SDL_Surface* s, int x, int y) {
  return static_cast<uint8_t*>(s->pixels) + y * s->pitch + 4 * x;
}

void fill(SDL_Surface* s, Bgr bgr, uint8_t alpha) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      uint8_t* p = pixel(s, x, y);
      p[0] = bgr[0];
      p[1] = bgr[1];
      p[2] = bgr[2];
      p[3] = alpha;
    }
}

void fill_pixel(SDL_Surface* s, int x, int y, Bgr bgr) {
  for (int k = 0; k < 3; ++k) pixel(s, x, y)[k] = bgr[k];
}

// A picture with many different bytes, alpha not opaque.
void fill_pattern(SDL_Surface* s, int seed) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      for (int k = 0; k < 4; ++k) pixel(s, x, y)[k] = static_cast<uint8_t>(seed + 37 * x + 91 * y + 53 * k);
}

std::vector<uint8_t> bytes_of(SDL_Surface* s) {
  const uint8_t* p = static_cast<const uint8_t*>(s->pixels);
  return std::vector<uint8_t>(p, p + s->h * s->pitch);
}

// The same picture with every alpha byte 0xFF.
std::vector<uint8_t> opaque(std::vector<uint8_t> bytes) {
  for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0xFF;
  return bytes;
}

// A stereo pair with its backup slots and saved flag, as the viewer holds it.
class GhostPair : public ::testing::Test {
 protected:
  void make_pair(int w, int h) {
    left = make_surface(w, h);
    right = make_surface(w, h);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
  }
  void ghost(int level) { make_ghost(&left, &right, &leftBackup, &rightBackup, level, &saved); }
  void TearDown() override {
    SDL_FreeSurface(left);
    SDL_FreeSurface(right);
    SDL_FreeSurface(leftBackup);
    SDL_FreeSurface(rightBackup);
  }

  SDL_Surface* left = nullptr;
  SDL_Surface* right = nullptr;
  SDL_Surface* leftBackup = nullptr;
  SDL_Surface* rightBackup = nullptr;
  int saved = 0;
};

struct WorkedCase {
  int level;
  Bgr left, right;                  // the pair as loaded, in every pixel
  Bgr expected_left, expected_right;
};

void PrintTo(const WorkedCase& c, std::ostream* os) {
  *os << "level " << c.level << ", left BGR " << int(c.left[0]) << ' ' << int(c.left[1]) << ' '
      << int(c.left[2]) << ", right BGR " << int(c.right[0]) << ' ' << int(c.right[1]) << ' '
      << int(c.right[2]);
}

class GhostWorked : public GhostPair, public ::testing::WithParamInterface<WorkedCase> {};

TEST_P(GhostWorked, GivesTheWorkedBytesAndOpaqueAlpha) {
  const WorkedCase& c = GetParam();
  make_pair(5, 3);
  fill(left, c.left, 0x11);
  fill(right, c.right, 0x22);
  ghost(c.level);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(pixel(left, x, y)[k], c.expected_left[k]) << "x " << x << " y " << y << " byte " << k;
        ASSERT_EQ(pixel(right, x, y)[k], c.expected_right[k]) << "x " << x << " y " << y << " byte " << k;
      }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(pixel(left, x, y)[3], 0xFF);
      EXPECT_EQ(pixel(right, x, y)[3], 0xFF);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GhostWorked,
    ::testing::Values(
        // m = -13: black lifts to 12, white stays 255; 12 - 13 clamps to 0,
        // 255 - r(12) = 254 (without the lift it would stay 255).
        WorkedCase{5, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {254, 254, 254}},
        // Channels are independent and the two views are treated alike.
        WorkedCase{5, {0, 255, 0}, {255, 0, 255}, {0, 254, 0}, {254, 0, 254}},
        // m = -8: 10 lifts to 17, 200 to 202; 17 - 18 clamps to 0, 202 - 2.
        WorkedCase{9, {10, 10, 10}, {200, 200, 200}, {0, 0, 0}, {200, 200, 200}},
        WorkedCase{9, {200, 200, 200}, {10, 10, 10}, {200, 200, 200}, {0, 0, 0}},
        // Identical views: m = 0, no lift; each loses its own crosstalk.
        WorkedCase{7, {100, 100, 100}, {100, 100, 100}, {93, 93, 93}, {93, 93, 93}}),
    [](const ::testing::TestParamInfo<WorkedCase>& info) {
      const WorkedCase& c = info.param;
      std::string name = "level" + std::to_string(c.level) + "_left";
      for (int v : c.left) name += "_" + std::to_string(v);
      name += "_right";
      for (int v : c.right) name += "_" + std::to_string(v);
      return name;
    });

// The crosstalk r(x) is rounded on the 32-bit float nearest level/100. For
// the bytes below that product lies just under .5 and r(x) is one less than
// decimal rounding would give; for every other byte both agree.
bool float_rounds_down(int level, int x) {
  const std::vector<int> one_and_three = {50, 150, 250};
  const std::vector<int> two_and_six = {25, 75, 125, 175, 225};
  const std::vector<int>* list = nullptr;
  if (level == 1 || level == 3) list = &one_and_three;
  if (level == 2 || level == 6) list = &two_and_six;
  if (list == nullptr) return false;
  for (int v : *list)
    if (v == x) return true;
  return false;
}

int decimal_crosstalk(int level, int x) { return (level * x + 50) / 100; }

class GhostRounding : public GhostPair, public ::testing::WithParamInterface<int> {};

TEST_P(GhostRounding, CrosstalkFollowsTheFloatFactor) {
  const int level = GetParam();
  // Left bytes 23..255 against a white right view: no byte can go below
  // zero (r(255) <= 23), so nothing is lifted and the right view shows
  // 255 - r(x) for every byte x of the left view.
  const int first = 23;
  const int w = 256 - first;
  make_pair(w, 1);
  fill(right, {255, 255, 255}, 0xFF);
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < 4; ++k) pixel(left, x, 0)[k] = static_cast<uint8_t>(first + x);
  ghost(level);
  for (int x = 0; x < w; ++x) {
    const int byte = first + x;
    const int r = decimal_crosstalk(level, byte) - (float_rounds_down(level, byte) ? 1 : 0);
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(pixel(right, x, 0)[k], 255 - r) << "level " << level << " byte " << byte;
      ASSERT_EQ(pixel(left, x, 0)[k], byte - decimal_crosstalk(level, 255)) << "level " << level;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, GhostRounding, ::testing::Range(1, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "level" + std::to_string(info.param);
                         });

// The arithmetic of ghost reduction worked through byte by byte, one pixel
// at a time, with no tables: crosstalk on the 32-bit float factor, the lift
// with the 32-bit float gain and offset, then the cancel on the lifted bytes.
struct DirectGhost {
  float t;
  int minimum = 0;
  float gain = 1.0f, offset = 0.0f;

  explicit DirectGhost(int level) : t(static_cast<float>(level) / 100.0f) {}
  int crosstalk(int x) const { return static_cast<int>(std::floor(static_cast<double>(t) * x + 0.5)); }
  void find_minimum(const std::vector<uint8_t>& l, const std::vector<uint8_t>& r) {
    for (size_t i = 0; i < l.size(); ++i) {
      if (i % 4 == 3) continue;
      minimum = std::min(minimum, r[i] - crosstalk(l[i]));
      minimum = std::min(minimum, l[i] - crosstalk(r[i]));
    }
    gain = 256.0f / (256.0f - static_cast<float>(minimum));
    offset = 256.0f * (1.0f - gain);
  }
  int lift(int x) const {
    return static_cast<int>(std::floor(static_cast<double>(gain) * x + static_cast<double>(offset) + 0.5));
  }
  static int clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
};

// Every pair of bytes from `low` to 255 in every channel, so that the
// crosstalk minimum is low - r(255): with low from 0 to r(255) every minimum
// the level can reach is met, down to 0. Each level's result must match the
// direct arithmetic in every byte.
TEST_F(GhostPair, EveryPairOfBytesMatchesTheDirectArithmeticAtEveryLevel) {
  for (int level = 1; level <= 9; ++level) {
    const int lowest_needed = DirectGhost(level).crosstalk(255);
    for (int low = 0; low <= lowest_needed; ++low) {
      const int n = 256 - low;
      SDL_FreeSurface(left);
      SDL_FreeSurface(right);
      make_pair(n, n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const uint8_t a = static_cast<uint8_t>(low + x), b = static_cast<uint8_t>(low + y);
          uint8_t* l = pixel(left, x, y);
          uint8_t* r = pixel(right, x, y);
          l[0] = a, r[0] = b;  // blue: every pair (a, b)
          l[1] = b, r[1] = a;  // green: the same pairs the other way round
          l[2] = a, r[2] = a;  // red: equal views
          l[3] = 0x10, r[3] = 0x20;
        }
      const std::vector<uint8_t> l = bytes_of(left), r = bytes_of(right);
      DirectGhost direct(level);
      direct.find_minimum(l, r);
      ASSERT_EQ(direct.minimum, std::min(0, low - direct.crosstalk(255))) << "level " << level;
      saved = 0;
      ghost(level);
      const std::vector<uint8_t> gl = bytes_of(left), gr = bytes_of(right);
      for (size_t i = 0; i < l.size(); ++i) {
        if (i % 4 == 3) {
          ASSERT_EQ(gl[i], 0xFF);
          ASSERT_EQ(gr[i], 0xFF);
          continue;
        }
        const int lifted_l = direct.lift(l[i]), lifted_r = direct.lift(r[i]);
        ASSERT_GE(lifted_l, 0);
        ASSERT_LE(lifted_l, 255);
        ASSERT_EQ(gl[i], DirectGhost::clamp(lifted_l - direct.crosstalk(lifted_r)))
            << "level " << level << " minimum " << direct.minimum << " left " << int(l[i]) << " right " << int(r[i]);
        ASSERT_EQ(gr[i], DirectGhost::clamp(lifted_r - direct.crosstalk(lifted_l)))
            << "level " << level << " minimum " << direct.minimum << " left " << int(l[i]) << " right " << int(r[i]);
      }
    }
  }
}

// The rows are shared out among the threads of a team: the one dark pixel
// that sets the crosstalk minimum may lie in any thread's rows, and every
// team must find it and give the bytes one thread gives.
TEST_F(GhostPair, SameBytesForAnyTeamWhereverTheMinimumLies) {
  const int w = 5, h = 31;
  const int before = omp_get_max_threads();
  omp_set_dynamic(0);
  for (int dark_row : {0, 15, h - 1}) {
    std::vector<uint8_t> one_thread_left, one_thread_right;
    for (int threads : {1, 3, 15}) {
      SCOPED_TRACE(::testing::Message() << "dark row " << dark_row << ", " << threads << " threads");
      SDL_FreeSurface(left);
      SDL_FreeSurface(right);
      make_pair(w, h);
      fill_pattern(left, 40);
      fill_pattern(right, 90);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k) {
            // Bytes from 128 up: no crosstalk can take them below zero.
            pixel(left, x, y)[k] |= 0x80;
            pixel(right, x, y)[k] |= 0x80;
          }
      // Black against white: the only pixel that can go below zero.
      fill_pixel(left, w - 1, dark_row, {0, 0, 0});
      fill_pixel(right, w - 1, dark_row, {255, 255, 255});
      omp_set_num_threads(threads);
      saved = 0;
      ghost(9);
      omp_set_num_threads(before);
      if (threads == 1) {
        one_thread_left = bytes_of(left);
        one_thread_right = bytes_of(right);
        // The lift acted: black came up by what the cancel takes away.
        EXPECT_EQ(pixel(left, w - 1, dark_row)[0], 0);
        EXPECT_EQ(pixel(right, w - 1, dark_row)[0], 253);
        continue;
      }
      EXPECT_EQ(bytes_of(left), one_thread_left);
      EXPECT_EQ(bytes_of(right), one_thread_right);
    }
  }
}

TEST_F(GhostPair, FirstCallAtLevelZeroTakesBackupsAndOnlyMakesAlphaOpaque) {
  make_pair(7, 4);
  fill_pattern(left, 1);
  fill_pattern(right, 2);
  const std::vector<uint8_t> l = bytes_of(left), r = bytes_of(right);
  ghost(0);
  EXPECT_EQ(saved, 1);
  ASSERT_NE(leftBackup, nullptr);
  ASSERT_NE(rightBackup, nullptr);
  EXPECT_EQ(leftBackup->format->format, SDL_PIXELFORMAT_ARGB8888);
  EXPECT_EQ(bytes_of(left), opaque(l));
  EXPECT_EQ(bytes_of(right), opaque(r));
  EXPECT_EQ(bytes_of(leftBackup), opaque(l));
  EXPECT_EQ(bytes_of(rightBackup), opaque(r));
}

TEST_F(GhostPair, LevelsNeverCompound) {
  make_pair(9, 6);
  fill_pattern(left, 3);
  fill_pattern(right, 100);
  ghost(5);
  const std::vector<uint8_t> l5 = bytes_of(left), r5 = bytes_of(right);
  ghost(7);
  EXPECT_NE(bytes_of(left), l5);
  ghost(5);
  EXPECT_EQ(bytes_of(left), l5);
  EXPECT_EQ(bytes_of(right), r5);
}

TEST_F(GhostPair, LevelZeroRestoresThePairAsLoaded) {
  make_pair(9, 6);
  fill_pattern(left, 5);
  fill_pattern(right, 77);
  const std::vector<uint8_t> l = bytes_of(left), r = bytes_of(right);
  ghost(9);
  ASSERT_NE(bytes_of(left), opaque(l));
  ghost(0);
  EXPECT_EQ(bytes_of(left), opaque(l));
  EXPECT_EQ(bytes_of(right), opaque(r));
}

TEST_F(GhostPair, SavedFlagZeroReplacesTheBackupsOfTheEarlierPair) {
  make_pair(4, 4);
  fill_pattern(left, 10);
  fill_pattern(right, 20);
  ghost(6);
  // A fresh load into the same slots: the viewer clears the flag.
  fill_pattern(left, 30);
  fill_pattern(right, 40);
  const std::vector<uint8_t> l = bytes_of(left), r = bytes_of(right);
  saved = 0;
  ghost(0);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(bytes_of(left), opaque(l));
  EXPECT_EQ(bytes_of(right), opaque(r));
}

TEST_F(GhostPair, SavedFlagOneWorksFromTheBackups) {
  make_pair(4, 4);
  fill_pattern(left, 10);
  fill_pattern(right, 20);
  const std::vector<uint8_t> l = bytes_of(left);
  ghost(3);
  fill(left, {1, 2, 3}, 4);  // overwritten pixels are not what level 0 brings back
  ghost(0);
  EXPECT_EQ(bytes_of(left), opaque(l));
}

// A saved flag of 1 whose backups are missing or of another size cannot
// work from them: fresh backups are taken from the eye surfaces.
TEST_F(GhostPair, SavedFlagOneWithoutFittingBackupsTakesFreshOnes) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing backups" : "backups of another size");
    SDL_FreeSurface(left);
    SDL_FreeSurface(right);
    SDL_FreeSurface(leftBackup);
    SDL_FreeSurface(rightBackup);
    make_pair(4, 4);
    fill_pattern(left, 11);
    fill_pattern(right, 22);
    leftBackup = missing ? nullptr : make_surface(2, 2);
    rightBackup = missing ? nullptr : make_surface(4, 4);
    const std::vector<uint8_t> l = bytes_of(left), r = bytes_of(right);
    saved = 1;
    ghost(0);
    EXPECT_EQ(saved, 1);
    ASSERT_NE(leftBackup, nullptr);
    ASSERT_NE(rightBackup, nullptr);
    EXPECT_EQ(bytes_of(leftBackup), opaque(l));
    EXPECT_EQ(bytes_of(rightBackup), opaque(r));
    EXPECT_EQ(bytes_of(left), opaque(l));
    EXPECT_EQ(bytes_of(right), opaque(r));
  }
}

TEST_F(GhostPair, MonoPairWithoutRightSurfaceIsLeftAlone) {
  left = make_surface(4, 4);
  fill_pattern(left, 9);
  const std::vector<uint8_t> l = bytes_of(left);
  ghost(5);
  EXPECT_EQ(bytes_of(left), l);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(leftBackup, nullptr);
  EXPECT_EQ(rightBackup, nullptr);
  make_ghost(&left, nullptr, &leftBackup, &rightBackup, 5, &saved);
  EXPECT_EQ(bytes_of(left), l);
}

TEST_F(GhostPair, PairOfDifferentSizesIsLeftAlone) {
  left = make_surface(4, 4);
  right = make_surface(4, 3);
  fill_pattern(left, 1);
  fill_pattern(right, 2);
  const std::vector<uint8_t> l = bytes_of(left), r = bytes_of(right);
  ghost(5);
  EXPECT_EQ(bytes_of(left), l);
  EXPECT_EQ(bytes_of(right), r);
  EXPECT_EQ(saved, 0);
}

TEST_F(GhostPair, BackupsThatCannotBeCreatedLeaveThePairAlone) {
  make_pair(1, 1);
  fill(left, {1, 2, 3}, 4);
  fill(right, {5, 6, 7}, 8);
  // Far too wide for a backup surface to be made; the eye surfaces' pixels
  // are never touched because the backups come first.
  left->w = right->w = 600000000;
  ghost(5);
  left->w = right->w = 1;
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(leftBackup, nullptr);
  EXPECT_EQ(rightBackup, nullptr);
  EXPECT_EQ(pixel(left, 0, 0)[3], 4);
  EXPECT_EQ(pixel(right, 0, 0)[0], 5);
}

TEST_F(GhostPair, EmptyPairTakesBackupsAndChangesNothing) {
  make_pair(3, 0);
  ghost(5);
  EXPECT_EQ(saved, 1);
}

}  // namespace
