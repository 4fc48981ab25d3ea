#include "sorter/image_pass.h"

#include <cstdio>
#include <cstdlib>

#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"
#include "common/rating.h"
#include "platform/platform.h"
#include "sorter/actions.h"
#include "sorter/exits.h"
#include "sorter/file_ops.h"
#include "sorter/partners.h"
#include "sorter/sorter_messages.h"

bool open_message_file() {
  std::string tmp = appdata_path(program_profile().message_file);
  messagefile = std::fopen(tmp.c_str(), "w");
  return messagefile != nullptr;
}

namespace {

std::string file_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Compared without regard to (ASCII) case, as the listings are ordered.
bool same_pairing_name(const std::string& a, const std::string& b) {
  std::string pa = pairing_name(file_name(a)), pb = pairing_name(file_name(b));
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  if (pa.size() != pb.size()) return false;
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (lower(static_cast<unsigned char>(pa[i])) != lower(static_cast<unsigned char>(pb[i]))) return false;
  return true;
}

// The original is paired with the rated image by position only; one whose
// name differs is worked on all the same, but the user is told. (Right
// originals often come from a second camera with names of its own.)
void warn_unlike_names(std::size_t index, const ShootLists& lists) {
  if (index >= lists.originals.size()) return;
  const std::string& rated = lists.rated[index];
  const std::string& original = lists.originals[index];
  if (!same_pairing_name(rated, original)) write_message(MSG_NAME_MISMATCH, original.c_str(), rated.c_str());
}

}  // namespace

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

  // exiftool is handed regular files only: a named pipe would block it for
  // ever, and in a folder it would read every file inside.
  int error;
  platform::FileKind kind = platform::examine_file(rated, &error);
  if (kind != platform::FileKind::Regular) {
    std::string reason = file_kind_reason(kind, error);
    write_message(MSG_RATED_NOT_READABLE, number, count, rated.c_str(), reason.c_str());
    message_handover();
    return;
  }

  int rating = 0;
  if (ReadRating(exiftool, rated, &rating) != 0) {
    // Never act on a rating that was not read for this image: report it,
    // leave its files alone and go on with the next image.
    write_message(MSG_RATING_NOT_READ, number, count, rated.c_str());
    message_handover();  // rewrites the ready flag too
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

  warn_unlike_names(index, lists);
  act_on_targets(targets_of_image(index, lists, partners, s), rating, s, exiftool);
  message_handover();
}
