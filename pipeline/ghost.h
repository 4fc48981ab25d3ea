// Ghost reduction: cancels a chosen percentage of the crosstalk between the
// two views of a stereo pair, after lifting the black level so that dark
// parts are not simply clipped to black.
#pragma once

#include <SDL.h>

// Rewrites the pixels of *left and *right (ARGB8888, 4 bytes per pixel) for
// crosstalk level `level` (percent; the viewer passes 0 to 9). Every level is
// computed from the backups in *leftBackup / *rightBackup, so levels never
// compound and level 0 brings back the pair as loaded (alpha 0xFF).
//
// *saved is 0 after every fresh load of the pair: the backups are then
// (re)taken from the eye surfaces, earlier backups in the slots are freed,
// and *saved becomes 1. The backup surfaces belong to the caller's slots
// until the next call with *saved == 0 replaces them.
//
// Nothing is read or written when a slot or eye surface is missing (mono
// pairs have no right eye surface) or when the two eye surfaces differ in
// size or are not 32-bit; *saved is then left as it was. When the backups
// cannot be created the eye surfaces are left alone, both backup slots are
// empty and *saved is 0.
void make_ghost(SDL_Surface** left, SDL_Surface** right, SDL_Surface** leftBackup,
                SDL_Surface** rightBackup, int level, int* saved);
