// The anaglyph row in double precision, portable and for AVX2 and AVX-512.
//
// The grey value is an exact function of three bytes, but the double sum
// falls just below a whole number for tens of thousands of byte triples
// (the exact sum being that whole number), so integer arithmetic would need
// those found and handled per pixel; measured, that costs about as much as
// the double arithmetic itself once done in wide registers. The versions
// below therefore keep the double operations and only widen them: the same
// products and sums, lane by lane, give the same bytes. This file is built
// without contraction into fused multiply-adds.
#include "pipeline/anaglyph_row.h"

// GCC 12 reports its own AVX-512 headers' placeholder operands as possibly
// uninitialised once inlined at -O3; they are not read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstring>

namespace {

const int kBytesPerPixel = 4;

inline uint32_t grey_of(uint32_t pixel) {
  // B, G, R, A in memory: B is the low byte on this little-endian platform.
  const double sum = (0.3 * static_cast<int>((pixel >> 16) & 0xFF) +
                      0.5 * static_cast<int>((pixel >> 8) & 0xFF)) +
                     0.2 * static_cast<int>(pixel & 0xFF);
  // Truncation; byte inputs keep the sum within 0..255.0 (plus rounding),
  // the cap keeps the value a byte whatever happens.
  const int g = static_cast<int>(sum);
  return static_cast<uint32_t>(g > 255 ? 255 : g);
}

void row_portable(uint8_t* __restrict dest, const uint8_t* __restrict left,
                  const uint8_t* __restrict right, int width) {
  for (int x = 0; x < width; ++x) {
    uint32_t lp, rp;
    std::memcpy(&lp, left + x * kBytesPerPixel, sizeof lp);
    std::memcpy(&rp, right + x * kBytesPerPixel, sizeof rp);
    const uint32_t gl = grey_of(lp);
    const uint32_t gr = grey_of(rp);
    const uint32_t out = (lp & 0xFF000000u) | (gl << 16) | (gr << 8) | gr;
    std::memcpy(dest + x * kBytesPerPixel, &out, sizeof out);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VELDRA_X86_VERSIONS 1

// --- AVX2: 8 pixels a step, 4 doubles a register ---

__attribute__((target("avx2"))) inline __m128i grey4_avx2(__m128i r, __m128i g, __m128i b) {
  const __m256d sum = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(r), _mm256_set1_pd(0.3)),
                    _mm256_mul_pd(_mm256_cvtepi32_pd(g), _mm256_set1_pd(0.5))),
      _mm256_mul_pd(_mm256_cvtepi32_pd(b), _mm256_set1_pd(0.2)));
  return _mm_min_epi32(_mm256_cvttpd_epi32(sum), _mm_set1_epi32(255));
}

__attribute__((target("avx2"))) inline __m256i grey8_avx2(__m256i pixels) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte);
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte);
  const __m256i b = _mm256_and_si256(pixels, byte);
  const __m128i low = grey4_avx2(_mm256_castsi256_si128(r), _mm256_castsi256_si128(g),
                                 _mm256_castsi256_si128(b));
  const __m128i high =
      grey4_avx2(_mm256_extracti128_si256(r, 1), _mm256_extracti128_si256(g, 1),
                 _mm256_extracti128_si256(b, 1));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) void row_avx2(uint8_t* __restrict dest,
                                              const uint8_t* __restrict left,
                                              const uint8_t* __restrict right, int width) {
  const int step = 8;
  int x = 0;
  for (; x + step <= width; x += step) {
    const __m256i lp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + x * kBytesPerPixel));
    const __m256i rp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + x * kBytesPerPixel));
    const __m256i gl = grey8_avx2(lp);
    const __m256i gr = grey8_avx2(rp);
    const __m256i out = _mm256_or_si256(
        _mm256_and_si256(lp, _mm256_set1_epi32(static_cast<int>(0xFF000000u))),
        _mm256_or_si256(_mm256_slli_epi32(gl, 16),
                        _mm256_or_si256(_mm256_slli_epi32(gr, 8), gr)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x * kBytesPerPixel), out);
  }
  if (x < width)
    row_portable(dest + x * kBytesPerPixel, left + x * kBytesPerPixel,
                 right + x * kBytesPerPixel, width - x);
}

// --- AVX-512: 16 pixels a step, 8 doubles a register ---

__attribute__((target("avx512f"))) inline __m256i grey8_avx512(__m256i r, __m256i g, __m256i b) {
  const __m512d sum = _mm512_add_pd(
      _mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(r), _mm512_set1_pd(0.3)),
                    _mm512_mul_pd(_mm512_cvtepi32_pd(g), _mm512_set1_pd(0.5))),
      _mm512_mul_pd(_mm512_cvtepi32_pd(b), _mm512_set1_pd(0.2)));
  return _mm512_cvttpd_epi32(sum);
}

__attribute__((target("avx512f"))) inline __m512i grey16_avx512(__m512i pixels) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i r = _mm512_and_si512(_mm512_srli_epi32(pixels, 16), byte);
  const __m512i g = _mm512_and_si512(_mm512_srli_epi32(pixels, 8), byte);
  const __m512i b = _mm512_and_si512(pixels, byte);
  const __m256i low = grey8_avx512(_mm512_castsi512_si256(r), _mm512_castsi512_si256(g),
                                   _mm512_castsi512_si256(b));
  const __m256i high =
      grey8_avx512(_mm512_extracti64x4_epi64(r, 1), _mm512_extracti64x4_epi64(g, 1),
                   _mm512_extracti64x4_epi64(b, 1));
  return _mm512_min_epi32(_mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1), byte);
}

__attribute__((target("avx512f"))) void row_avx512(uint8_t* __restrict dest,
                                                   const uint8_t* __restrict left,
                                                   const uint8_t* __restrict right, int width) {
  const int step = 16;
  int x = 0;
  for (; x + step <= width; x += step) {
    const __m512i lp = _mm512_loadu_si512(left + x * kBytesPerPixel);
    const __m512i rp = _mm512_loadu_si512(right + x * kBytesPerPixel);
    const __m512i gl = grey16_avx512(lp);
    const __m512i gr = grey16_avx512(rp);
    const __m512i out = _mm512_or_si512(
        _mm512_and_si512(lp, _mm512_set1_epi32(static_cast<int>(0xFF000000u))),
        _mm512_or_si512(_mm512_slli_epi32(gl, 16),
                        _mm512_or_si512(_mm512_slli_epi32(gr, 8), gr)));
    _mm512_storeu_si512(dest + x * kBytesPerPixel, out);
  }
  if (x < width)
    row_portable(dest + x * kBytesPerPixel, left + x * kBytesPerPixel,
                 right + x * kBytesPerPixel, width - x);
}

#endif

}  // namespace

const AnaglyphRowVersion* anaglyph_row_versions(int* count) {
#ifdef VELDRA_X86_VERSIONS
  __builtin_cpu_init();
  static const AnaglyphRowVersion versions[] = {
      {"portable", row_portable},
      {"avx2", __builtin_cpu_supports("avx2") ? row_avx2 : nullptr},
      {"avx512", __builtin_cpu_supports("avx512f") ? row_avx512 : nullptr},
  };
#else
  static const AnaglyphRowVersion versions[] = {{"portable", row_portable}};
#endif
  *count = static_cast<int>(sizeof versions / sizeof versions[0]);
  return versions;
}

AnaglyphRow anaglyph_row_for_this_cpu() {
  static const AnaglyphRow chosen = [] {
    int count = 0;
    const AnaglyphRowVersion* versions = anaglyph_row_versions(&count);
    AnaglyphRow best = versions[0].row;
    for (int i = 1; i < count; ++i)
      if (versions[i].row != nullptr) best = versions[i].row;
    return best;
  }();
  return chosen;
}
