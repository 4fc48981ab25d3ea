// The listings of the rated folder and the original folders.
#pragma once

#include "common/extensions.h"  // accepted_extension

#include <cstdio>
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

// What ends the reading of a list file early.
enum class ListFault { None, NameTooLong, TooMany };

// Reads the names of an open list file, in file order, up to its first empty
// line: every name with an accepted extension goes into `names`; the others
// are skipped, with message 229 when `report_unsupported`. A name of 256 or
// more characters, or one more name than `limit` (0: none), stops it.
ListFault read_list_file(std::FILE* list, bool report_unsupported, std::size_t limit,
                         std::vector<std::string>& names);

// The name a file is paired by: its name without the extension and without
// a kind's name marker before it (p1_zl.jpg, p1_ze.mpo and p1.JPG give p1).
std::string pairing_name(const std::string& name);

// The order of every listing: by pairing name, then by the whole name, each
// in listing order. So a rated image and the original of the same name
// stand at the same position, whatever follows the name (p1_zl.jpg and
// p1.jpg both before p10).
bool pairing_before(const std::string& a, const std::string& b);

// Lists the rated folder, then the original folders that Sort_org asks for,
// each followed by its count checks. PathofImages must end in '/'. Every
// failure writes its messages and stops the start-up (status 1).
void list_shoot(const SorterSettings& settings, ShootLists& lists);
