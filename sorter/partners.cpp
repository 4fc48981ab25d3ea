#include "sorter/partners.h"

#include "common/line_string.h"

namespace {

struct Marker {
  const char* text;
  int bit;
};

// In test order; later hits overwrite earlier ones.
const Marker folder_markers[] = {{"/za/", 1}, {"/zl/", 2}, {"/zr/", 4}, {"/zs/", 8}, {"/ze_mpo/", 16}};
const Marker name_markers[] = {{"_za.", 1}, {"_zl.", 2}, {"_zr.", 4}, {"_zs.", 8}, {"_ze.mpo", 16}};
const char* const mpo_marker = "_ze.mpo";

// The four kinds that are derived from the rated path, in processing order.
struct Kind {
  PartnerKind partner;
  int index;               // in the check code
  const char* folder;      // folder marker the folder step writes
  const char* name;        // replaces "_za." "_zl." "_zr." "_zs."
  const char* from_mpo;    // replaces "_ze.mpo"
};
const Kind kinds[] = {
    {PartnerZa, 0, "/za/", "_za.", "_za.jpg"},
    {PartnerZl, 1, "/zl/", "_zl.", "_zl.jpg"},
    {PartnerZs, 2, "/zs/", "_zs.", "_zs.jpg"},
    {PartnerZeMpo, 3, "/ze_mpo/", nullptr, "_ze.mpo"},
};

int expected_mask(int subfolder) {
  switch (subfolder) {
    case FolderZa: return 1;
    case FolderZl: return 2;
    case FolderZs: return 8;
    case FolderZeMpo: return 16;
    default: return 0;
  }
}

bool enabled(const Kind& k, const SorterSettings& s) {
  switch (k.partner) {
    case PartnerZa: return s.Sort_za == 1;
    case PartnerZl: return s.Sort_zlr == 1;
    case PartnerZs: return s.Sort_zs == 1;
    case PartnerZeMpo: return s.Sort_ze_mpo == 1;
    default: return false;
  }
}

// The ze_mpo partner of a path whose name carries another kind's marker:
// the MPO file of the same picture, so the marker and the extension that
// follows it become "_ze.mpo" (img_0001_zl.jpg -> img_0001_ze.mpo).
bool replace_by_mpo_name(const std::string& path, const char* marker, std::string& result) {
  const char* hit = strrstr(path.c_str(), marker);
  if (!hit) return false;
  std::size_t at = static_cast<std::size_t>(hit - path.c_str());
  std::size_t tail = path.find('/', at);
  result = path.substr(0, at) + mpo_marker + (tail == std::string::npos ? "" : path.substr(tail));
  return true;
}

// One step: every marker found counts once in the mask; the result carries
// the replacement of the last marker in test order that the path holds.
int folder_step(const std::string& rated, const Kind& k, std::string& working) {
  int mask = 0;
  std::string replaced;
  for (const Marker& m : folder_markers) {
    if (strrreplace(rated, m.text, k.folder, replaced)) {
      working = replaced;
      mask += m.bit;
    }
  }
  return mask;
}

int name_step(const std::string& working, const Kind& k, std::string& partner) {
  int mask = 0;
  std::string replaced;
  for (const Marker& m : name_markers) {
    bool hit;
    if (m.text == std::string(mpo_marker))
      hit = strrreplace(working, m.text, k.from_mpo, replaced);
    else if (k.name)
      hit = strrreplace(working, m.text, k.name, replaced);
    else
      hit = replace_by_mpo_name(working, m.text, replaced);
    if (hit) {
      partner = replaced;
      mask += m.bit;
    }
  }
  return mask;
}

}  // namespace

int derive_zr(const std::string& zl_path, std::string& zr_path) {
  std::string with_folder;
  if (!strrreplace(zl_path, "/zl/", "/zr/", with_folder)) return 746;
  if (!strrreplace(with_folder, "_zl.", "_zr.", zr_path)) return 738;
  return 0;
}

PartnerCheck derive_partners(const std::string& rated, const SorterSettings& s,
                             PartnerPaths& partners) {
  partners = PartnerPaths();
  PartnerCheck check;
  const bool checked = s.Subfolder >= FolderZa && s.Subfolder <= FolderZeMpo;
  const int expected = expected_mask(s.Subfolder);

  for (const Kind& k : kinds) {
    if (!enabled(k, s)) continue;

    std::string working;
    int mask = folder_step(rated, k, working);
    if (checked && mask != expected) {
      check.message = 523;
      check.code = 8 * k.index + 0 + (s.Subfolder - 1);
      return check;
    }
    if (mask == 0) continue;  // no folder marker: no partner of this kind

    std::string partner;
    mask = name_step(working, k, partner);
    if (checked && mask != expected) {
      check.message = 523;
      check.code = 8 * k.index + 4 + (s.Subfolder - 1);
      return check;
    }
    if (mask == 0) continue;  // no name marker: no partner of this kind

    partners.found[k.partner] = true;
    partners.path[k.partner] = partner;

    if (k.partner == PartnerZl) {
      int failure = derive_zr(partner, partners.path[PartnerZr]);
      if (failure != 0) {
        check.message = failure;
        check.path = partner;
        return check;
      }
      partners.found[PartnerZr] = true;
    }
  }
  return check;
}
