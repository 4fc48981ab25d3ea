// The composition kernels. Each thread of the region composes one
// contiguous block of destination rows; rows are independent, so no thread
// waits for another and nothing is locked. Rows that are copied unchanged
// go through memcpy; the anaglyph row has versions for the wider registers
// (anaglyph_row.h); the filter loops are plain loops over one row that the
// compiler vectorises (this file is built with -O3).
#include "pipeline/compose.h"

#include "pipeline/anaglyph_row.h"

#include <omp.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

const int kBytesPerPixel = 4;

RowBlock my_rows(int height) {
  return compose_row_block(height, omp_get_num_threads(), omp_get_thread_num());
}

const uint8_t* row_of(const uint8_t* pixels, int32_t pitch, int y) {
  return pixels + static_cast<ptrdiff_t>(y) * pitch;
}

uint8_t* row_of(uint8_t* pixels, int32_t pitch, int y) {
  return pixels + static_cast<ptrdiff_t>(y) * pitch;
}

size_t row_bytes(const ComposeArgs& a) {
  return a.width > 0 ? static_cast<size_t>(a.width) * kBytesPerPixel : 0;
}

// Each byte (alpha included) of `mid` mixed 1-2-1 with the bytes of the
// rows one pitch above and below, rounded down.
void filter_row(uint8_t* __restrict dst, const uint8_t* __restrict mid, ptrdiff_t pitch,
                size_t bytes) {
  const uint8_t* __restrict up = mid - pitch;
  const uint8_t* __restrict down = mid + pitch;
  for (size_t k = 0; k < bytes; ++k)
    dst[k] = static_cast<uint8_t>((up[k] + 2 * mid[k] + down[k]) >> 2);
}

// Interlaced: which eye a destination row shows.
bool row_shows_left(int y, int32_t first_line_index) {
  const bool even = (y % 2) == 0;
  return first_line_index == 0 ? even : !even;
}

void copy_rows(uint8_t* dest, int32_t destPitch, const uint8_t* src, int32_t srcPitch,
               size_t bytes, RowBlock rows) {
  for (int y = rows.first; y < rows.first + rows.count; ++y)
    std::memcpy(row_of(dest, destPitch, y), row_of(src, srcPitch, y), bytes);
}

}  // namespace

void ComposeCopy(const ComposeArgs& a) {
  copy_rows(a.dest, a.destPitch, a.left, a.leftPitch, row_bytes(a), my_rows(a.height));
}

void ComposeMono(const ComposeArgs& a) {
  copy_rows(a.dest, a.destPitch, a.left, a.leftPitch, row_bytes(a), my_rows(a.height));
}

void ComposeAnaglyph(const ComposeArgs& a) {
  const RowBlock rows = my_rows(a.height);
  const AnaglyphRow anaglyph_row = anaglyph_row_for_this_cpu();
  for (int y = rows.first; y < rows.first + rows.count; ++y)
    anaglyph_row(row_of(a.dest, a.destPitch, y), row_of(a.left, a.leftPitch, y),
                 row_of(a.right, a.rightPitch, y), a.width);
}

void ComposeInterlaced(const ComposeArgs& a) {
  const RowBlock rows = my_rows(a.height);
  const size_t bytes = row_bytes(a);
  for (int y = rows.first; y < rows.first + rows.count; ++y) {
    if (y == 0 || y == a.height - 1) continue;  // boundary rows: the caller's
    const bool left = row_shows_left(y, a.FirstLineIndex);
    const uint8_t* eye = left ? a.left : a.right;
    const int32_t pitch = left ? a.leftPitch : a.rightPitch;
    filter_row(row_of(a.dest, a.destPitch, y), row_of(eye, pitch, y), pitch, bytes);
  }
}

void ComposeTopBottom(const ComposeArgs& a) {
  const RowBlock rows = my_rows(a.height);
  const size_t bytes = row_bytes(a);
  const int h = a.height;
  const int half = h / 2;
  for (int y = rows.first; y < rows.first + rows.count; ++y) {
    if (y == 0 || y == half - 1 || y == half || y == h - 1) continue;  // the caller's
    uint8_t* d = row_of(a.dest, a.destPitch, y);
    if (y < half)
      filter_row(d, row_of(a.left, a.leftPitch, 2 * y), a.leftPitch, bytes);
    else
      filter_row(d, row_of(a.right, a.rightPitch, 2 * y - h), a.rightPitch, bytes);
  }
}

void ComposeSideBySide(const ComposeArgs& a) {
  const RowBlock rows = my_rows(a.height);
  const size_t bytes = row_bytes(a);
  for (int y = rows.first; y < rows.first + rows.count; ++y) {
    uint8_t* d = row_of(a.dest, a.destPitch, y);
    std::memcpy(d, row_of(a.left, a.leftPitch, y), bytes);
    std::memcpy(d + bytes, row_of(a.right, a.rightPitch, y), bytes);
  }
}

void ComposeTwoDisplays(const ComposeArgs& a) {
  const RowBlock rows = my_rows(a.height);
  const size_t bytes = row_bytes(a);
  copy_rows(a.dest, a.destPitch, a.left, a.leftPitch, bytes, rows);
  copy_rows(a.dest2, a.dest2Pitch, a.right, a.rightPitch, bytes, rows);
}

void compose_parallel(ComposeKernel kernel, const ComposeArgs& args) {
#pragma omp parallel
  kernel(args);
}

void ComposeInterlacedBoundary(const ComposeArgs& a) {
  const int h = a.height;
  if (h <= 0) return;
  const size_t bytes = row_bytes(a);
  for (int y : {0, h - 1}) {
    const bool left = row_shows_left(y, a.FirstLineIndex);
    std::memcpy(row_of(a.dest, a.destPitch, y),
                left ? row_of(a.left, a.leftPitch, y) : row_of(a.right, a.rightPitch, y), bytes);
  }
}

void ComposeTopBottomBoundary(const ComposeArgs& a) {
  const int h = a.height;
  if (h <= 0) return;
  const int half = h / 2;
  const size_t bytes = row_bytes(a);
  std::memcpy(row_of(a.dest, a.destPitch, 0), row_of(a.left, a.leftPitch, 0), bytes);
  if (half >= 1)
    std::memcpy(row_of(a.dest, a.destPitch, half - 1),
                row_of(a.left, a.leftPitch, 2 * (half - 1)), bytes);
  // Row half shows right row 2 half - h: row 0 for even h, and for odd h
  // (where that index would be -1) row 0 as well.
  std::memcpy(row_of(a.dest, a.destPitch, half), row_of(a.right, a.rightPitch, 0), bytes);
  const int last_source = h >= 2 ? h - 2 : 0;
  std::memcpy(row_of(a.dest, a.destPitch, h - 1), row_of(a.right, a.rightPitch, last_source),
              bytes);
}
