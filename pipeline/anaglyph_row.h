// One row of the anaglyph kernel, in several versions for the processors'
// instruction sets. Every version gives the grey value of the double
// arithmetic g = trunc((0.3 R + 0.5 G) + 0.2 B), byte for byte; they
// differ only in speed.
#pragma once

#include <cstdint>

// dest pixel x = (B, G, R, A) = (g(right), g(right), g(left), A of left),
// pixels 0 to width-1; 4 bytes per pixel, B first.
using AnaglyphRow = void (*)(uint8_t* dest, const uint8_t* left, const uint8_t* right, int width);

struct AnaglyphRowVersion {
  const char* name;
  AnaglyphRow row;  // null when this processor cannot run it
};

// Every version, portable first; the tests run each one the processor has.
const AnaglyphRowVersion* anaglyph_row_versions(int* count);

// The fastest version this processor runs, chosen once.
AnaglyphRow anaglyph_row_for_this_cpu();
