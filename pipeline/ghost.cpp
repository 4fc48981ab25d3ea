// Ghost reduction on a stereo pair held in two ARGB8888 eye surfaces.
//
// Crosstalk of a byte x at level L is r(x) = floor(t x + 0.5) with t the
// 32-bit float nearest L/100; the rounding is done on that float, not on the
// decimal percentage, so the results match the pictures users compare
// against. Both views are first lifted x -> 256 - g (256 - x) so that the
// subtraction cannot go below black, then each view loses the crosstalk of
// the other one.
//
// Every pass works pixel by pixel with no dependence between rows, so each
// runs over the rows in parallel with the default OpenMP team; the bytes are
// the same for any team.
#include "pipeline/ghost.h"

#include "pipeline/eye_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const int kBytesPerPixel = 4;

uint8_t* row_of(SDL_Surface* s, int y) {
  return static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
}

bool is_32bit(const SDL_Surface* s) {
  return s != nullptr && s->format != nullptr && s->format->BytesPerPixel == kBytesPerPixel &&
         (s->pixels != nullptr || s->w == 0 || s->h == 0);
}

bool same_size(const SDL_Surface* a, const SDL_Surface* b) {
  return a->w == b->w && a->h == b->h;
}

bool backups_fit(const SDL_Surface* eye, const SDL_Surface* backup) {
  return is_32bit(backup) && same_size(eye, backup);
}

// Copies the B, G, R bytes of every pixel of `from` into `to`, alpha 0xFF.
void copy_opaque(SDL_Surface* from, SDL_Surface* to, int w, int h) {
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    const uint8_t* __restrict src = row_of(from, y);
    uint8_t* __restrict dst = row_of(to, y);
    for (int x = 0; x < w * kBytesPerPixel; x += kBytesPerPixel) {
      // Whole pixels as words (B is the low byte): vectorises well.
      uint32_t p;
      std::memcpy(&p, src + x, sizeof p);
      p |= 0xFF000000u;
      std::memcpy(dst + x, &p, sizeof p);
    }
  }
}

// Frees whatever the backup slots hold and makes fresh copies of the pair.
// Returns false (slots empty) when a surface cannot be created.
bool take_backups(SDL_Surface* left, SDL_Surface* right, SDL_Surface** leftBackup,
                  SDL_Surface** rightBackup, int w, int h) {
  SDL_FreeSurface(*leftBackup);  // accepts null
  SDL_FreeSurface(*rightBackup);
  *leftBackup = pipeline::new_eye_surface(w, h);
  *rightBackup = pipeline::new_eye_surface(w, h);
  if (*leftBackup == nullptr || *rightBackup == nullptr) {
    SDL_FreeSurface(*leftBackup);
    SDL_FreeSurface(*rightBackup);
    *leftBackup = nullptr;
    *rightBackup = nullptr;
    return false;
  }
  copy_opaque(left, *leftBackup, w, h);
  copy_opaque(right, *rightBackup, w, h);
  return true;
}

// floor(t x + 0.5) for every byte x; t x is exact in double precision.
void crosstalk_table(float t, int table[256]) {
  for (int x = 0; x < 256; ++x)
    table[x] = static_cast<int>(std::floor(static_cast<double>(t) * x + 0.5));
}

// The lowest value the cancel step could reach without the lift (or 0).
int crosstalk_minimum(SDL_Surface* leftBackup, SDL_Surface* rightBackup, int w, int h,
                      const int crosstalk[256]) {
  int m1 = 0;
  int m2 = 0;
#pragma omp parallel for schedule(static) reduction(min : m1, m2)
  for (int y = 0; y < h; ++y) {
    const uint8_t* lb = row_of(leftBackup, y);
    const uint8_t* rb = row_of(rightBackup, y);
    for (int x = 0; x < w * kBytesPerPixel; x += kBytesPerPixel) {
      for (int k = 0; k < 3; ++k) {
        m1 = std::min(m1, rb[x + k] - crosstalk[lb[x + k]]);
        m2 = std::min(m2, lb[x + k] - crosstalk[rb[x + k]]);
      }
    }
  }
  return std::min(m1, m2);
}

// floor(g x + b + 0.5) for every byte x, with the 32-bit float gain and
// offset that keep white at 255 and raise black by what the cancel can take.
void lift_table(int minimum, int table[256]) {
  const float g = 256.0f / (256.0f - static_cast<float>(minimum));
  const float b = 256.0f * (1.0f - g);
  for (int x = 0; x < 256; ++x) {
    const double v = std::floor(static_cast<double>(g) * x + static_cast<double>(b) + 0.5);
    // Always within 0..255 for the viewer's levels; clamped so that any
    // other level still yields bytes.
    table[x] = static_cast<int>(std::min(255.0, std::max(0.0, v)));
  }
}

uint8_t clamp_byte(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The result of lift and cancel for a byte `own` of one view whose other
// view holds `other` at the same place, for every pair of bytes: the pixel
// loop then needs one look-up per byte (64 KiB, stays in cache).
std::vector<uint8_t> cancel_table(const int lift[256], const int crosstalk[256]) {
  std::vector<uint8_t> table(256 * 256);
  for (int own = 0; own < 256; ++own)
    for (int other = 0; other < 256; ++other)
      table[own * 256 + other] = clamp_byte(lift[own] - crosstalk[lift[other]]);
  return table;
}

// Lift and cancel from the backups into the eye surfaces. Each pixel's new
// values depend only on that pixel's lifted values, so one pass does both.
void lift_and_cancel(SDL_Surface* leftBackup, SDL_Surface* rightBackup, SDL_Surface* left,
                     SDL_Surface* right, int w, int h, const uint8_t* table) {
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    const uint8_t* lb = row_of(leftBackup, y);
    const uint8_t* rb = row_of(rightBackup, y);
    uint8_t* l = row_of(left, y);
    uint8_t* r = row_of(right, y);
    for (int x = 0; x < w * kBytesPerPixel; x += kBytesPerPixel) {
      for (int k = 0; k < 3; ++k) {
        const uint8_t lk = lb[x + k];
        const uint8_t rk = rb[x + k];
        l[x + k] = table[lk * 256 + rk];
        r[x + k] = table[rk * 256 + lk];
      }
      l[x + 3] = 0xFF;
      r[x + 3] = 0xFF;
    }
  }
}

}  // namespace

void make_ghost(SDL_Surface** left, SDL_Surface** right, SDL_Surface** leftBackup,
                SDL_Surface** rightBackup, int level, int* saved) {
  if (left == nullptr || right == nullptr || leftBackup == nullptr || rightBackup == nullptr ||
      saved == nullptr)
    return;
  SDL_Surface* l = *left;
  SDL_Surface* r = *right;
  // A mono pair has no right picture: there is no crosstalk to cancel.
  if (!is_32bit(l) || !is_32bit(r) || !same_size(l, r)) return;
  const int w = l->w;
  const int h = l->h;

  if (*saved == 0 || !backups_fit(l, *leftBackup) || !backups_fit(l, *rightBackup)) {
    if (!take_backups(l, r, leftBackup, rightBackup, w, h)) {
      *saved = 0;
      return;
    }
    *saved = 1;
  }

  if (level == 0) {
    copy_opaque(*leftBackup, l, w, h);
    copy_opaque(*rightBackup, r, w, h);
    return;
  }
  if (h <= 0 || w <= 0) return;

  const float t = static_cast<float>(level) / 100.0f;
  int crosstalk[256];
  crosstalk_table(t, crosstalk);
  int lift[256];
  lift_table(crosstalk_minimum(*leftBackup, *rightBackup, w, h, crosstalk), lift);
  lift_and_cancel(*leftBackup, *rightBackup, l, r, w, h, cancel_table(lift, crosstalk).data());
}
