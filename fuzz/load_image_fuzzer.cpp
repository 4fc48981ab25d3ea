// LoadImageA on any bytes as an image file whose name ends in
// FUZZ_EXTENSION (".mpo", ".jpg" or ".tif"), in the layout that picks the
// pair by extension: two eye surfaces of the view size come back, and
// nothing is left behind or written outside the application data folder.
#include <SDL.h>

#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "pipeline/pair_loader.h"

namespace {

const int kViewWidth = 64;
const int kViewHeight = 48;

void check_surface(SDL_Surface* surface) {
  FUZZ_CHECK(surface != nullptr);
  FUZZ_CHECK(surface->w == kViewWidth && surface->h == kViewHeight);
  SDL_FreeSurface(surface);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(viewer_profile);
  const std::string image = fuzzsupport::input_folder() + "/photo" FUZZ_EXTENSION;
  fuzzsupport::write_file(image, data, size);

  SDL_Surface* left = nullptr;
  SDL_Surface* right = nullptr;
  LoadImageA(image.c_str(), "", &left, &right, kViewWidth, kViewHeight, 0);
  check_surface(left);
  check_surface(right);

  fuzzsupport::check_only_input_left();
  return 0;
}
