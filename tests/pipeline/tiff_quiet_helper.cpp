// Loads one TIFF file, either through the pair loader ("loader") or with
// FreeImage alone ("plain"), so that a test can read what reaches standard
// error. The pair loader's set-up is deliberately not called first.
#include <FreeImage.h>
#include <SDL.h>

#include <cstring>

#include "pipeline/pair_loader.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (std::strcmp(argv[1], "plain") == 0) {
    FIBITMAP* bitmap = FreeImage_Load(FIF_TIFF, argv[2], 0);
    if (!bitmap) return 1;
    FreeImage_Unload(bitmap);
    return 0;
  }
  SDL_Surface* left = nullptr;
  SDL_Surface* right = nullptr;
  LoadImageA(argv[2], "", &left, &right, 100, 75, 1);
  const bool ok = left != nullptr;
  SDL_FreeSurface(left);
  return ok ? 0 : 1;
}
