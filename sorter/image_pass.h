// One pass of the sorter's main loop: one rated image from its rating read
// to the hand-over of its message file.
#pragma once

#include <cstddef>
#include <string>

#include "sorter/listings.h"
#include "sorter/settings.h"

// Opens the .tmp message file afresh (emptied) as `messagefile`. False when
// it cannot be opened.
bool open_message_file();

// Handles rated image `index` (0-based). A failed partner check ends the
// process with status 0.
void sort_image(std::size_t index, const ShootLists& lists, const SorterSettings& settings,
                const std::string& exiftool);
