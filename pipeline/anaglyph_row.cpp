// The anaglyph row: portable, AVX2 and AVX-512 versions of the double
// arithmetic, and an AVX-512 version that works in integers and uses the
// double arithmetic only where the two can differ. The double versions
// widen the same products and sums lane by lane, so they give the same
// bytes. This file is built without contraction into fused multiply-adds.
#include "pipeline/anaglyph_row.h"

// GCC 12 reports its own AVX-512 headers' placeholder operands as possibly
// uninitialised once inlined at -O3; they are not read. clang has no such
// warning (and would warn about the unknown name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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

// Pixels to run through the portable row first so that the wide stores
// that follow start on a cache line: whole-line stores need not fetch the
// line first, which matters once every core is writing.
int pixels_before_line(const uint8_t* dest, int width) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(dest);
  if (address % kBytesPerPixel != 0) return 0;
  const int pixels = static_cast<int>((64 - address % 64) % 64) / kBytesPerPixel;
  return pixels < width ? pixels : width;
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
  const int head = pixels_before_line(dest, width);
  row_portable(dest, left, right, head);
  dest += head * kBytesPerPixel;
  left += head * kBytesPerPixel;
  right += head * kBytesPerPixel;
  width -= head;
  const int step = 8;
  int x = 0;
  for (; x + step <= width; x += step) {
    const __m256i lp =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + x * kBytesPerPixel));
    const __m256i rp =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + x * kBytesPerPixel));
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
  const int head = pixels_before_line(dest, width);
  row_portable(dest, left, right, head);
  dest += head * kBytesPerPixel;
  left += head * kBytesPerPixel;
  right += head * kBytesPerPixel;
  width -= head;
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

// --- AVX-512 integer: 16 pixels a step, doubles only where needed ---
//
// The exact sum (3R + 5G + 2B) / 10 is at least 0.1 from a whole number
// unless 3R + 5G + 2B is a multiple of 10, and the double sum is within a
// few units in the last place of it; so the grey value is the integer
// quotient except for those pixels, where the double sum can fall just
// below the whole number (for 71186 of the 2^24 byte triples). The integer
// pass writes the quotient and packs the pixels whose sum is a multiple of
// 10 (one in ten when the sums are spread evenly) into a short list, with
// their place in the chunk in the alpha byte; the double pass works that
// list and mends the few greys that differ.

const int kChunk = 256;  // pixels per chunk: the place fits the alpha byte

// 3R + 5G + 2B of each pixel (alpha weighs 0) and its quotient by 10.
__attribute__((target("avx512f,avx512bw"))) inline __m512i weighted_sum16(__m512i pixels) {
  // Bytes B, G, R, A times 2, 5, 3, 0, summed in pairs and then per pixel.
  const __m512i pairs = _mm512_maddubs_epi16(pixels, _mm512_set1_epi32(0x00030502));
  return _mm512_madd_epi16(pairs, _mm512_set1_epi16(1));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i tenth16(__m512i sum) {
  // sum <= 2550 sits in the low half of each lane: the high 16 bits of
  // sum * 6554 are sum / 10 rounded down for every sum up to 16383.
  return _mm512_mulhi_epu16(sum, _mm512_set1_epi32(6554));
}

// Integer pass over one eye's 16 pixels: the quotients, and the pixels
// whose sum is a multiple of 10 appended to `list` with their place.
__attribute__((target("avx512f,avx512bw"))) inline __m512i quotients16(
    __m512i pixels, __m512i places, uint32_t* list, int* listed) {
  const __m512i sum = weighted_sum16(pixels);
  const __m512i grey = tenth16(sum);
  const __mmask16 whole =
      _mm512_cmpeq_epi32_mask(sum, _mm512_mullo_epi16(grey, _mm512_set1_epi32(10)));
  const __m512i tagged =
      _mm512_or_si512(_mm512_and_si512(pixels, _mm512_set1_epi32(0x00FFFFFF)), places);
  _mm512_storeu_si512(list + *listed, _mm512_maskz_compress_epi32(whole, tagged));
  *listed += __builtin_popcount(whole);
  return grey;
}

// Double pass over a list: where the double grey differs from the quotient,
// write it into bytes `first` to `last` of the pixel at its place.
__attribute__((target("avx512f,avx512bw"))) void mend(uint8_t* dest, const uint32_t* list,
                                                      int listed, int first, int last) {
  for (int i = 0; i < listed; i += 16) {
    const __mmask16 valid =
        listed - i >= 16 ? static_cast<__mmask16>(0xFFFF)
                         : static_cast<__mmask16>((1u << (listed - i)) - 1);
    const __m512i pixels = _mm512_maskz_loadu_epi32(valid, list + i);
    const __m512i grey = grey16_avx512(pixels);
    __mmask16 differ =
        _mm512_mask_cmpneq_epi32_mask(valid, grey, tenth16(weighted_sum16(pixels)));
    if (differ == 0) continue;
    alignas(64) uint32_t greys[16];
    _mm512_store_si512(greys, grey);
    while (differ != 0) {
      const int lane = __builtin_ctz(differ);
      differ = static_cast<__mmask16>(differ & (differ - 1));
      uint8_t* p = dest + (list[i + lane] >> 24) * kBytesPerPixel;
      for (int k = first; k <= last; ++k) p[k] = static_cast<uint8_t>(greys[lane]);
    }
  }
}

__attribute__((target("avx512f,avx512bw"))) void row_avx512_integer(
    uint8_t* __restrict dest, const uint8_t* __restrict left, const uint8_t* __restrict right,
    int width) {
  const int head = pixels_before_line(dest, width);
  row_portable(dest, left, right, head);
  dest += head * kBytesPerPixel;
  left += head * kBytesPerPixel;
  right += head * kBytesPerPixel;
  width -= head;
  const int step = 16;
  // Room for a whole chunk plus one full store past its end.
  alignas(64) uint32_t left_list[kChunk + 16];
  alignas(64) uint32_t right_list[kChunk + 16];
  const __m512i lanes = _mm512_slli_epi32(
      _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), 24);
  int chunk = 0;
  for (; chunk + step <= width; chunk += kChunk) {
    const int end = width - chunk < kChunk ? chunk + (width - chunk) / step * step : chunk + kChunk;
    int left_listed = 0, right_listed = 0;
    for (int x = chunk; x < end; x += step) {
      const __m512i places = _mm512_add_epi32(
          lanes, _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(x - chunk) << 24)));
      const __m512i lp = _mm512_loadu_si512(left + x * kBytesPerPixel);
      const __m512i rp = _mm512_loadu_si512(right + x * kBytesPerPixel);
      const __m512i gl = quotients16(lp, places, left_list, &left_listed);
      const __m512i gr = quotients16(rp, places, right_list, &right_listed);
      const __m512i out = _mm512_or_si512(
          _mm512_and_si512(lp, _mm512_set1_epi32(static_cast<int>(0xFF000000u))),
          _mm512_or_si512(_mm512_slli_epi32(gl, 16),
                          _mm512_or_si512(_mm512_slli_epi32(gr, 8), gr)));
      _mm512_storeu_si512(dest + x * kBytesPerPixel, out);
    }
    uint8_t* chunk_dest = dest + chunk * kBytesPerPixel;
    if (left_listed + right_listed > kChunk) {
      // Mostly listed (grey parts of a picture): the plain double row is
      // cheaper than working the lists.
      row_avx512(chunk_dest, left + chunk * kBytesPerPixel, right + chunk * kBytesPerPixel,
                 end - chunk);
    } else {
      mend(chunk_dest, left_list, left_listed, 2, 2);   // red
      mend(chunk_dest, right_list, right_listed, 0, 1);  // blue and green
    }
    if (end < chunk + kChunk) {
      chunk = end;
      break;
    }
  }
  if (chunk < width)
    row_portable(dest + chunk * kBytesPerPixel, left + chunk * kBytesPerPixel,
                 right + chunk * kBytesPerPixel, width - chunk);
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
      {"avx512_integer",
       __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
           ? row_avx512_integer
           : nullptr},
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
