// The composition kernels: each turns the eye surfaces of a stereo pair into
// the rows of a display frame for one stereo presentation.
//
// A kernel is the body of an OpenMP parallel region: every thread of the
// region runs it and composes its own contiguous block of rows (see
// compose_row_block). Start one with compose_parallel, which runs the region
// with the runtime's default team and returns when every row is written.
//
// Pixels are 4 bytes, B, G, R, A in memory; rows run top-down; a pitch is
// the number of bytes from one row to the next. Eye surfaces are width x
// height; destinations are width wide (2 x width for ComposeSideBySide) and
// height high. The kernels check nothing and allocate nothing: sizes,
// pitches and surfaces are the caller's to guarantee. Only ComposeCopy and
// ComposeMono do without a right picture; a mono pair has none, so the
// caller must not start another kernel with a null right.
#pragma once

#include <cstdint>

// What the caller fills before each start. A kernel reads only the fields it
// names below; the others may be left as they are.
struct ComposeArgs {
  int32_t width = 0;           // view width w
  int32_t height = 0;          // view height h
  int32_t FirstLineIndex = 0;  // ComposeInterlaced: 0 = left eye on even rows, else odd rows
  uint8_t* dest = nullptr;     // first (or only) destination, row 0
  int32_t destPitch = 0;
  uint8_t* dest2 = nullptr;    // ComposeTwoDisplays: second destination (right picture)
  int32_t dest2Pitch = 0;
  const uint8_t* left = nullptr;  // left eye surface, row 0
  int32_t leftPitch = 0;
  const uint8_t* right = nullptr;  // right eye surface, row 0
  int32_t rightPitch = 0;
};

using ComposeKernel = void (*)(const ComposeArgs& args);

// Destination row y = left row y, unchanged (finished anaglyph images).
// Reads width, height, dest, destPitch, left, leftPitch.
void ComposeCopy(const ComposeArgs& args);

// Red = grey of the left pixel, green and blue = grey of the right pixel,
// alpha = left alpha; grey = trunc((0.3 R + 0.5 G) + 0.2 B).
// Reads width, height, dest, destPitch, left, right and their pitches.
void ComposeAnaglyph(const ComposeArgs& args);

// Rows alternate between the eyes by FirstLineIndex; row i is the vertical
// 1-2-1 filter of row i of its eye: rows i-1, i and i+1 of that eye, each
// byte (a + 2b + c) / 4 rounded down, alpha included. Rows 0 and h-1 are
// not written (see ComposeInterlacedBoundary). Reads every field but dest2.
void ComposeInterlaced(const ComposeArgs& args);

// Destination row y = left row y, unchanged. Same fields as ComposeCopy.
void ComposeMono(const ComposeArgs& args);

// With half = h / 2: row i < half is the filtered left row 2i, row i >= half
// the filtered right row 2i - h. Rows 0, half-1, half and h-1 are not
// written (see ComposeTopBottomBoundary). Reads the fields of
// ComposeAnaglyph.
void ComposeTopBottom(const ComposeArgs& args);

// Destination row y = left row y followed by right row y (destination
// 2 x width pixels wide). Reads the fields of ComposeAnaglyph.
void ComposeSideBySide(const ComposeArgs& args);

// dest row y = left row y, dest2 row y = right row y. Reads every field but
// FirstLineIndex.
void ComposeTwoDisplays(const ComposeArgs& args);

// Runs `kernel` as one OpenMP parallel region with the runtime's default
// number of threads (the calling thread takes part as thread 0) and returns
// when the region has ended.
void compose_parallel(ComposeKernel kernel, const ComposeArgs& args);

// The unfiltered rows that the filtering kernels leave out, copied from the
// eye the row shows; run on the calling thread before the region. Together
// with the kernel they write every row of the destination.
//   ComposeInterlacedBoundary: rows 0 and h-1.
//   ComposeTopBottomBoundary: row 0 = left row 0, row half-1 = left row
//   2(half-1), row half = right row 2 half - h (row 0 for odd h), row h-1 =
//   right row h-2.
void ComposeInterlacedBoundary(const ComposeArgs& args);
void ComposeTopBottomBoundary(const ComposeArgs& args);

// The rows of thread `thread` of `threads` over rows 0 to rows-1: blocks are
// contiguous, in thread order, and the first rows % threads threads take one
// row more.
struct RowBlock {
  int first;
  int count;
};
inline RowBlock compose_row_block(int rows, int threads, int thread) {
  if (rows <= 0 || threads <= 0 || thread < 0 || thread >= threads) return {0, 0};
  const int q = rows / threads;
  const int r = rows % threads;
  if (thread < r) return {thread * (q + 1), q + 1};
  return {thread * q + r, q};
}
