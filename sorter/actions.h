// What is done with the target files of one rated image, by MovingOption.
#pragma once

#include <string>
#include <vector>

#include "sorter/listings.h"
#include "sorter/partners.h"
#include "sorter/settings.h"

struct Target {
  std::string path;
  const char* folder_part;  // the folder level inside which the new folder is made
  int enabled;
};

// The targets of rated image `index` (0-based), in their fixed order:
// original, right original, za, zl, zr, zs and ze_mpo partners.
std::vector<Target> targets_of_image(std::size_t index, const ShootLists& lists,
                                     const PartnerPaths& partners, const SorterSettings& settings);

// "0" to "5", or "X" for any other rating.
const char* rating_folder_name(int rating);

bool in_class_a(int rating, const SorterSettings& settings);
bool in_class_b(int rating, const SorterSettings& settings);
bool in_class_c(int rating, const SorterSettings& settings);

// Writes, copies or moves every target as MovingOption says.
void act_on_targets(const std::vector<Target>& targets, int rating, const SorterSettings& settings,
                    const std::string& exiftool);
