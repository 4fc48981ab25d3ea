#include "pipeline/view_fit.h"

#include <cstdint>

#include "pipeline/both_views.h"

namespace pipeline {

namespace {

// Where a picture goes on the view canvas and at what size.
struct Placement {
  int width;
  int height;
  int column;  // of the top-left corner
  int row;     // counted from the top
};

// Sizes and products held in 64 bits so that very large pictures cannot
// overflow; for every size that fits 32 bits the results are the same as
// with 32-bit integer division.
Placement place(int64_t w, int64_t h, int64_t view_w, int64_t view_h) {
  if (w * view_h > h * view_w) {  // relatively wider than the view
    int64_t new_h = (h * view_w) / w;
    return {static_cast<int>(view_w), static_cast<int>(new_h), 0,
            static_cast<int>((view_h - new_h) / 2)};
  }
  int64_t new_w = (w * view_h) / h;
  return {static_cast<int>(new_w), static_cast<int>(view_h), static_cast<int>((view_w - new_w) / 2),
          0};
}

BitmapPtr rescale(FIBITMAP* picture, int width, int height) {
  if (!picture || width <= 0 || height <= 0) return nullptr;
  return BitmapPtr(FreeImage_Rescale(picture, width, height, FILTER_BICUBIC));
}

// A black canvas with `picture` pasted at the given place (nothing pasted
// when there is no picture).
BitmapPtr canvas_with(FIBITMAP* picture, int view_w, int view_h, int column, int row) {
  BitmapPtr canvas = new_canvas(view_w, view_h);
  if (canvas && picture) FreeImage_Paste(canvas.get(), picture, column, row, 256);
  return canvas;
}

BitmapPtr copy_region(FIBITMAP* picture, int left, int top, int right, int bottom) {
  if (!picture || right <= left || bottom <= top) return nullptr;
  return BitmapPtr(FreeImage_Copy(picture, left, top, right, bottom));
}

// The picture rescaled to the placement's size on a black view canvas; the
// picture itself is released as soon as it is rescaled.
BitmapPtr fit_placed(BitmapPtr picture, const Placement& p, int view_w, int view_h) {
  BitmapPtr scaled = rescale(picture.get(), p.width, p.height);
  picture.reset();
  return canvas_with(scaled.get(), view_w, view_h, p.column, p.row);
}

bool usable(const BitmapPtr& picture) {
  return picture && FreeImage_GetWidth(picture.get()) > 0 && FreeImage_GetHeight(picture.get()) > 0;
}

}  // namespace

BitmapPtr fit_mono(BitmapPtr picture, int view_w, int view_h) {
  if (!usable(picture)) return nullptr;
  const int w = static_cast<int>(FreeImage_GetWidth(picture.get()));
  const int h = static_cast<int>(FreeImage_GetHeight(picture.get()));
  if (w == view_w && h == view_h) return picture;
  return fit_placed(std::move(picture), place(w, h, view_w, view_h), view_w, view_h);
}

FittedPair fit_two_views(BitmapPtr left, BitmapPtr right, int view_w, int view_h) {
  FittedPair out;
  if (!usable(left)) return out;
  if (!usable(right)) right.reset();
  const int w = static_cast<int>(FreeImage_GetWidth(left.get()));
  const int h = static_cast<int>(FreeImage_GetHeight(left.get()));
  if (w == view_w && h == view_h) {
    out.left = std::move(left);
    // The views of one camera share one size; a right view of another size
    // is stretched to the view size, as the rescaling cases do.
    if (right && (static_cast<int>(FreeImage_GetWidth(right.get())) != view_w ||
                  static_cast<int>(FreeImage_GetHeight(right.get())) != view_h))
      right = rescale(right.get(), view_w, view_h);
    out.right = std::move(right);
    return out;
  }
  // The left picture alone decides the placement; then each view is
  // rescaled on its own thread, the pixels being the same either way.
  const Placement p = place(w, h, view_w, view_h);
  for_both_views([&] { out.left = fit_placed(std::move(left), p, view_w, view_h); },
                 [&] {
                   if (right) out.right = fit_placed(std::move(right), p, view_w, view_h);
                 });
  return out;
}

FittedPair fit_side_by_side(BitmapPtr picture, int view_w, int view_h) {
  FittedPair out;
  if (!usable(picture)) return out;
  const int w = static_cast<int>(FreeImage_GetWidth(picture.get()));
  const int h = static_cast<int>(FreeImage_GetHeight(picture.get()));
  if (h == view_h && w == 2 * view_w) {
    out.left = copy_region(picture.get(), 0, 0, w / 2, h);
    out.right = copy_region(picture.get(), w / 2, 0, w, h);
    return out;
  }
  // The whole picture is rescaled once and then cut, so both halves share
  // one rescale; the halves are cut only now to spare copying the original.
  const int64_t two_views_w = 2 * static_cast<int64_t>(view_w);
  if (static_cast<int64_t>(w) * view_h > static_cast<int64_t>(h) * two_views_w) {
    const int new_h = static_cast<int>((static_cast<int64_t>(h) * two_views_w) / w);
    BitmapPtr scaled = rescale(picture.get(), static_cast<int>(two_views_w), new_h);
    picture.reset();
    BitmapPtr left_half = copy_region(scaled.get(), 0, 0, view_w, new_h);
    BitmapPtr right_half = copy_region(scaled.get(), view_w, 0, static_cast<int>(two_views_w), new_h);
    const int row = (view_h - new_h) / 2;
    out.left = canvas_with(left_half.get(), view_w, view_h, 0, row);
    out.right = canvas_with(right_half.get(), view_w, view_h, 0, row);
    return out;
  }
  const int new_w = static_cast<int>((static_cast<int64_t>(w) * view_h) / h);
  BitmapPtr scaled = rescale(picture.get(), new_w, view_h);
  picture.reset();
  BitmapPtr left_half = copy_region(scaled.get(), 0, 0, new_w / 2, view_h);
  BitmapPtr right_half = copy_region(scaled.get(), new_w / 2, 0, new_w, view_h);
  const int column = (view_w - new_w / 2) / 2;
  out.left = canvas_with(left_half.get(), view_w, view_h, column, 0);
  out.right = canvas_with(right_half.get(), view_w, view_h, column, 0);
  return out;
}

}  // namespace pipeline
