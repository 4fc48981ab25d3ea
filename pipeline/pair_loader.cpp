#include "pipeline/pair_loader.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "pipeline/both_views.h"
#include "pipeline/eye_surface.h"
#include "pipeline/fi_bitmap.h"
#include "pipeline/mpo_split.h"
#include "pipeline/picture_limit.h"
#include "pipeline/view_fit.h"

using pipeline::BitmapPtr;
using pipeline::FittedPair;

namespace {

enum SubfolderValue {
  RootAuto = 0,
  RootMono = 1,
  FolderZa = 2,
  FolderZl = 3,
  FolderZs = 4,
  FolderZeMpo = 5,
};

const char* const kNonMpoExtensions[] = {".jpg", ".JPG", ".jpeg", ".JPEG", ".tif", ".TIF", ".arw",
                                         ".ARW", ".dng", ".DNG", ".cr2", ".CR2", ".tiff", ".TIFF"};

enum class ExtensionKind { NonMpo, Mpo, Other };

// The tail of the path from its last '.', compared as a whole and
// case-sensitively.
ExtensionKind extension_kind(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (!dot) return ExtensionKind::Other;
  if (std::strcmp(dot, ".MPO") == 0 || std::strcmp(dot, ".mpo") == 0) return ExtensionKind::Mpo;
  for (const char* ext : kNonMpoExtensions)
    if (std::strcmp(dot, ext) == 0) return ExtensionKind::NonMpo;
  return ExtensionKind::Other;
}

// Only regular files are opened: a named pipe would block the viewer for
// good, and a folder or a device holds no picture. A file that is not there
// at all is left to the decoders, which give black.
bool openable(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return true;
  std::printf("Picture refused, shown black: %s is not a regular file\n", path);
  std::fflush(stdout);
  return false;
}

void print_case_cannot_happen() {
  std::printf("Case cannot happen, please inform software author!!!\n");
  std::fflush(stdout);
}

// One picture file holding `views` views, decoded unless its header claims
// more pixels than the loader takes.
BitmapPtr decode(const char* path, int views) {
  const FREE_IMAGE_FORMAT format = pipeline::detect_format(path);
  if (!pipeline::picture_size_allowed(format, path, views, path)) return nullptr;
  return pipeline::load_24bit(format, path);
}

// Separate view files: the right file is read in the left file's format.
// Both headers are read first, so that the console lines come in order;
// then both files are decoded at once.
FittedPair load_view_files(const char* left_path, const char* right_path, int view_w, int view_h) {
  const FREE_IMAGE_FORMAT format = pipeline::detect_format(left_path);
  // No left view: a black pair, whatever the right file holds.
  if (!pipeline::picture_size_allowed(format, left_path, 1, left_path)) return {};
  const bool right_allowed = openable(right_path) &&
                             pipeline::picture_size_allowed(format, right_path, 1, right_path);
  BitmapPtr left, right;
  pipeline::for_both_views([&] { left = pipeline::load_24bit(format, left_path); },
                           [&] {
                             if (right_allowed) right = pipeline::load_24bit(format, right_path);
                           });
  if (!left) return {};
  return pipeline::fit_two_views(std::move(left), std::move(right), view_w, view_h);
}

FittedPair load_mpo(const char* path, int view_w, int view_h) {
  pipeline::MpoViews views = pipeline::split_mpo(path);
  return pipeline::fit_two_views(std::move(views.image1), std::move(views.image2), view_w, view_h);
}

}  // namespace

void pair_loader_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Registers FreeImage's plugins (a no-op when the library has done so
    // when it was loaded) before two threads can decode at once.
    FreeImage_Initialise(FALSE);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
  });
}

void LoadImageA(const char* imagePath, const char* rightPath, SDL_Surface** left,
                SDL_Surface** right, int viewWidth, int viewHeight, int Subfolder) {
  pair_loader_init();
  if (!imagePath) imagePath = "";
  if (!rightPath) rightPath = "";

  const bool mono = Subfolder == RootMono || Subfolder == FolderZa;
  const bool view_ok = viewWidth > 0 && viewHeight > 0 && openable(imagePath);
  FittedPair fitted;  // a null source gives a black eye surface
  switch (Subfolder) {
    case RootAuto:
      switch (extension_kind(imagePath)) {
        case ExtensionKind::NonMpo:
          if (view_ok) fitted = pipeline::fit_side_by_side(decode(imagePath, 2), viewWidth, viewHeight);
          break;
        case ExtensionKind::Mpo:
          if (view_ok) fitted = load_mpo(imagePath, viewWidth, viewHeight);
          break;
        case ExtensionKind::Other:
          print_case_cannot_happen();
          break;
      }
      break;
    case RootMono:
      switch (extension_kind(imagePath)) {
        case ExtensionKind::NonMpo:
          if (view_ok) fitted.left = pipeline::fit_mono(decode(imagePath, 1), viewWidth, viewHeight);
          break;
        case ExtensionKind::Mpo:
          break;
        case ExtensionKind::Other:
          print_case_cannot_happen();
          break;
      }
      break;
    case FolderZa:
      if (view_ok) fitted.left = pipeline::fit_mono(decode(imagePath, 1), viewWidth, viewHeight);
      break;
    case FolderZl:
      if (view_ok) fitted = load_view_files(imagePath, rightPath, viewWidth, viewHeight);
      break;
    case FolderZs:
      if (view_ok) fitted = pipeline::fit_side_by_side(decode(imagePath, 2), viewWidth, viewHeight);
      break;
    case FolderZeMpo:
      if (view_ok && extension_kind(imagePath) == ExtensionKind::Mpo)
        fitted = load_mpo(imagePath, viewWidth, viewHeight);
      break;
    default:
      break;  // no layout: a black pair
  }

  // The surfaces are made after all decoding and fitting; the bitmaps of
  // this call are released when `fitted` goes out of scope.
  SDL_Surface* left_surface = pipeline::make_eye_surface(fitted.left.get(), viewWidth, viewHeight);
  if (left) *left = left_surface;
  else SDL_FreeSurface(left_surface);
  if (mono) return;
  SDL_Surface* right_surface = pipeline::make_eye_surface(fitted.right.get(), viewWidth, viewHeight);
  if (right) *right = right_surface;
  else SDL_FreeSurface(right_surface);
}
