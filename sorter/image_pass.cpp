#include "sorter/image_pass.h"

#include <cstdio>
#include <cstdlib>

#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"
#include "common/rating.h"
#include "sorter/actions.h"
#include "sorter/exits.h"
#include "sorter/partners.h"
#include "sorter/sorter_messages.h"

bool open_message_file() {
  std::string tmp = appdata_path(program_profile().message_file);
  messagefile = std::fopen(tmp.c_str(), "w");
  return messagefile != nullptr;
}

void sort_image(std::size_t index, const ShootLists& lists, const SorterSettings& s,
                const std::string& exiftool) {
  if (!open_message_file()) {
    std::fprintf(stderr, "veldra_sorting: cannot write %s\n",
                 appdata_path(program_profile().message_file).c_str());
    std::exit(1);
  }
  const std::string& rated = lists.rated[index];
  const int number = static_cast<int>(index) + 1;
  const int count = static_cast<int>(lists.rated.size());

  int rating = 0;
  if (ReadRating(exiftool, rated, &rating) != 0) {
    // Never act on a rating that was not read for this image: report it,
    // leave its files alone and go on with the next image.
    write_message(MSG_RATING_NOT_READ, number, count, rated.c_str());
    message_handover(true);  // rewrites the ready flag too
    return;
  }
  write_message(MSG_RATING_READ, number, count, rating, rated.c_str());

  // Every partner is derived and checked before any file of the image is touched.
  PartnerPaths partners;
  PartnerCheck check = derive_partners(rated, s, partners);
  if (check.message == MSG_PARTNER_CHECK) {
    write_message(MSG_PARTNER_CHECK, check.code, rated.c_str());
    stop_after_partner_check();
  }
  if (check.message != 0) {
    write_message(check.message, number, check.path.c_str());
    stop_after_partner_check();
  }

  act_on_targets(targets_of_image(index, lists, partners, s), rating, s, exiftool);
  message_handover(true);
}
