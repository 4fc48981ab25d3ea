// The listings of the rated folder and the original folders.
#pragma once

#include "common/extensions.h"  // accepted_extension

#include <string>
#include <vector>

#include "sorter/settings.h"

// Most rated images one run takes.
constexpr std::size_t MAX_RATED_IMAGES = 9999;

struct ShootLists {
  std::vector<std::string> rated;      // PathofImages + folder name + "/" + name
  std::vector<std::string> originals;  // PathofImages + "", "s/" or "l/" + name
  std::vector<std::string> rights;     // PathofImages + "r/" + name
};

// Lists the rated folder, then the original folders that Sort_org asks for,
// each followed by its count checks. PathofImages must end in '/'. Every
// failure writes its messages and stops the start-up (status 1).
void list_shoot(const SorterSettings& settings, ShootLists& lists);
