/*
 * Gathers the files that one rated image stands for and applies MovingOption to them all. These
 * are its original or originals, chosen by Sort_org, then each enabled partner that was found.
 * Each file either gets the rating written into it by exiftool, or is copied or moved into a
 * folder named by the rating digit or by class A, B or C. Classes come from comparing the rating
 * with LowerThreshold and UpperThreshold. Each target carries the folder part that the copy or
 * move replaces to build its new path.
 */
#include "sorter/actions.h"

#include "sorter/file_ops.h"

std::vector<Target> targets_of_image(std::size_t index, const ShootLists& lists,
                                     const PartnerPaths& partners, const SorterSettings& s) {
  std::vector<Target> targets;
  // Any other Sort_org adds no original, leaving only partners.
  switch (s.Sort_org) {
    case OriginalsInPath:
    case OriginalsInPathAlt:
      targets.push_back({lists.originals[index], "/", 1});
      break;
    case OriginalsInS:
      targets.push_back({lists.originals[index], "/s/", 1});
      break;
    case OriginalsInLR:
      targets.push_back({lists.originals[index], "/l/", 1});
      targets.push_back({lists.rights[index], "/r/", 1});
      break;
    default:
      break;
  }

  struct PartnerTarget {
    PartnerKind kind;
    const char* folder_part;
    int enabled;
  };
  const PartnerTarget partner_targets[] = {
      {PartnerZa, "/za/", s.Sort_za},   {PartnerZl, "/zl/", s.Sort_zlr},
      {PartnerZr, "/zr/", s.Sort_zlr},  {PartnerZs, "/zs/", s.Sort_zs},
      {PartnerZeMpo, "/ze_mpo/", s.Sort_ze_mpo},
  };
  // Only an enabled value of exactly 1 counts; zl and zr both follow Sort_zlr.
  for (const PartnerTarget& p : partner_targets) {
    // A partner that was not derived for this image is skipped.
    if (p.enabled == 1 && partners.found[p.kind])
      targets.push_back({partners.path[p.kind], p.folder_part, p.enabled});
  }
  return targets;
}

const char* rating_folder_name(int rating) {
  static const char* const names[] = {"0", "1", "2", "3", "4", "5"};
  return (rating >= 0 && rating <= 5) ? names[rating] : "X";
}

// With LowerThreshold 2 and UpperThreshold 4, ratings 4 and 5 are A, 3 is B and 0 to 2 are C.
bool in_class_a(int r, const SorterSettings& s) { return r >= s.UpperThreshold; }
bool in_class_b(int r, const SorterSettings& s) { return s.LowerThreshold < r && r < s.UpperThreshold; }
bool in_class_c(int r, const SorterSettings& s) { return r <= s.LowerThreshold; }

namespace {

using FileAction = void (*)(int, const std::string&, const char*, const char*);

void each_target(const std::vector<Target>& targets, FileAction action, const char* folder) {
  for (const Target& t : targets) action(t.enabled, t.path, t.folder_part, folder);
}

// The three class tests are made on their own, each over all targets, so a
// rating that meets two of them (overlapping thresholds) is handled twice.
void by_three_classes(const std::vector<Target>& targets, int r, const SorterSettings& s,
                      FileAction action) {
  if (in_class_a(r, s)) each_target(targets, action, "A");
  if (in_class_b(r, s)) each_target(targets, action, "B");
  if (in_class_c(r, s)) each_target(targets, action, "C");
}

}  // namespace

void act_on_targets(const std::vector<Target>& targets, int r, const SorterSettings& s,
                    const std::string& exiftool) {
  // Any other option leaves every target untouched; the top-class options skip ratings below
  // UpperThreshold.
  switch (s.MovingOption) {
    case RatingTransfer:
      for (const Target& t : targets) func_exif(exiftool, t.enabled, r, t.path);
      break;
    case CopyByRating:
      each_target(targets, func_copy, rating_folder_name(r));
      break;
    case MoveByRating:
      each_target(targets, func_rename, rating_folder_name(r));
      break;
    case CopyTopClass:
      if (in_class_a(r, s)) each_target(targets, func_copy, "A");
      break;
    case MoveTopClass:
      if (in_class_a(r, s)) each_target(targets, func_rename, "A");
      break;
    case CopyThreeClasses:
      by_three_classes(targets, r, s, func_copy);
      break;
    case MoveThreeClasses:
      by_three_classes(targets, r, s, func_rename);
      break;
    default:
      break;
  }
}
