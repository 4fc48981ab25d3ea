// Navigation: navigation keys and autoplay steps, the MinRating search,
// bringing the pair of the image moved to into the current pair (a copy of
// the preload pair or a full load), and the preload of the next image.
#pragma once

#include <string>

#include "viewer/viewer.h"

enum class NavigationKey { Forward, Backward, First, Last };

// The right view's path for separate view files (Subfolder 3): the last
// "/zl/" becomes "/zr/", then the last "_zl." "_zr."; when either marker is
// missing, the image path itself.
std::string right_view_path(const std::string& image_path);

// A navigation key by `step` images (Home and End ignore it). Refused with
// the beep while a note is pending or Command_Flag is 1; a key that would
// not change the image does nothing.
void navigation_key(Viewer& viewer, NavigationKey key, int step);

// One autoplay step: the next image, from the last one back to image 1.
void autoplay_step(Viewer& viewer);

// The image's rating read through the rating bridge; -1 when the tool fails.
int read_image_rating(Viewer& viewer, int index);

// Loads the start image into the current pair and reads its rating, with the
// messages that tell the user it is loading and then shown.
void load_start_image(Viewer& viewer);

// The move of this pass: the MinRating search in the move's direction, the
// single step or full load, the rating read and its message; leaves Next_OK
// at PreloadNeeded.
void process_move(Viewer& viewer);

// Loads the image at the preload index into the preload pair; ends with
// Next_OK PreloadReady and Command_Flag 0.
void preload_next(Viewer& viewer);

// Frees the four surfaces of a pair.
void free_pair(StereoPair& pair);
