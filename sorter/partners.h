// Partner files of a rated image: the za, zl, zr, zs and ze_mpo files of the
// same picture, found by replacing the folder marker and the name marker.
#pragma once

#include <string>

#include "sorter/settings.h"

enum PartnerKind { PartnerZa = 0, PartnerZl, PartnerZr, PartnerZs, PartnerZeMpo, PARTNER_KINDS };

// The partners derived for the current image only. A kind that is not
// enabled, or whose markers are not in the path (Subfolder 0 and 1), has
// no partner for this image.
struct PartnerPaths {
  bool found[PARTNER_KINDS] = {};
  std::string path[PARTNER_KINDS];
};

// The outcome of the checks. message 0: every check passed; 523 with the
// check code (1 to 32); 746 or 738 with the zl partner path.
struct PartnerCheck {
  int message = 0;
  int code = 0;
  std::string path;
};

// Derives and checks every enabled partner of `rated` (all kinds before any
// file is touched). The checks apply with Subfolder 2 to 5.
PartnerCheck derive_partners(const std::string& rated, const SorterSettings& settings,
                             PartnerPaths& partners);

// The right view file of a zl partner: last "/zl/" -> "/zr/", then last
// "_zl." -> "_zr.". Returns 0, or 746 / 738 when a marker is missing.
int derive_zr(const std::string& zl_path, std::string& zr_path);
