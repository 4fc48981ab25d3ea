#include "sorter/listings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/extensions.h"
#include "common/globals.h"
#include "common/line_string.h"
#include "common/messages.h"
#include "platform/platform.h"
#include "sorter/exits.h"
#include "sorter/sorter_messages.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct ListingKind {
  const char* list_file;    // name in the application data folder
  int msg_unreadable;
  int msg_too_long;
  bool report_unsupported;  // only the rated listing names what it skips
  std::size_t limit;        // 0: no limit
};

const ListingKind rated_kind = {"veldra_images.txt", MSG_RATED_LIST_UNREADABLE,
                                MSG_RATED_NAME_TOO_LONG, true, MAX_RATED_IMAGES};
const ListingKind original_kind = {"veldra_images.txt", MSG_ORIGINAL_LIST_UNREADABLE,
                                   MSG_ORIGINAL_NAME_TOO_LONG, false, 0};
const ListingKind right_kind = {"veldra_images_r.txt", MSG_RIGHT_LIST_UNREADABLE,
                                MSG_RIGHT_NAME_TOO_LONG, false, 0};

// Lists `folder` into the kind's list file and reads that listing: every accepted
// name becomes prefix + name, in pairing order. An empty line ends the list.
std::vector<std::string> read_listing(const std::string& folder, const ListingKind& kind,
                                      const std::string& prefix) {
  std::string list_path = appdata_path(kind.list_file);
  // The names are read from the listing this run made, never from the list
  // file: another run (a sorter on another shoot, a viewer) may have written
  // its own listing there meanwhile. A list file that cannot be written
  // still stops the run, as one that cannot be read would.
  std::string listing;
  bool written = platform::write_listing(folder, list_path, listing);

  FilePtr list(written ? platform::open_text_stream(listing) : nullptr);
  if (!list) {
    write_message(kind.msg_unreadable);
    stop_startup();
  }

  std::vector<std::string> names;
  switch (read_list_file(list.get(), kind.report_unsupported, kind.limit, names)) {
    case ListFault::None:
      break;
    case ListFault::NameTooLong:
      write_message(kind.msg_too_long);
      stop_startup();
    case ListFault::TooMany:
      write_message(MSG_TOO_MANY_IMAGES, folder.c_str(), static_cast<int>(kind.limit));
      stop_startup();
  }
  std::sort(names.begin(), names.end(), pairing_before);
  std::vector<std::string> entries;
  for (const std::string& name : names) entries.push_back(prefix + name);
  return entries;
}

}  // namespace

ListFault read_list_file(std::FILE* list, bool report_unsupported, std::size_t limit,
                         std::vector<std::string>& names) {
  char line[257];
  int count;
  while ((count = getline(list, line, 256)) != 0) {
    if (count > 255) return ListFault::NameTooLong;
    std::string name = line;
    if (name.find('.') == std::string::npos) continue;  // folders, files without extension
    if (!accepted_extension(name.c_str())) {
      if (report_unsupported) {
        write_message(MSG_UNSUPPORTED_FORMAT, name.c_str());
        make_readyflag();
      }
      continue;
    }
    if (limit != 0 && names.size() == limit) return ListFault::TooMany;
    names.push_back(name);
  }
  return ListFault::None;
}

std::string pairing_name(const std::string& name) {
  std::string base = name.substr(0, name.rfind('.'));
  for (const char* marker : {"_za", "_zl", "_zr", "_zs", "_ze"}) {
    const std::size_t n = std::strlen(marker);
    if (base.size() >= n && base.compare(base.size() - n, n, marker) == 0) {
      base.resize(base.size() - n);
      break;
    }
  }
  return base;
}

bool pairing_before(const std::string& a, const std::string& b) {
  const std::string pa = pairing_name(a), pb = pairing_name(b);
  if (platform::listing_before(pa, pb)) return true;
  if (platform::listing_before(pb, pa)) return false;
  return platform::listing_before(a, b);
}

void list_shoot(const SorterSettings& s, ShootLists& lists) {
  const std::string& root = s.PathofImages;
  const char* folder_name = subfolder_name(s.Subfolder);

  lists.rated = read_listing(root + folder_name, rated_kind, root + folder_name + "/");
  int n = static_cast<int>(lists.rated.size());
  if (n == 0) {
    write_message(MSG_NO_RATED_IMAGES, root.c_str(), folder_name);
    stop_startup();
  }
  if (s.VerboseMode > 0) {
    write_message(MSG_RATED_COUNT, n);
    make_readyflag();
  }

  if (s.Sort_org == NoOriginals) return;

  std::string part;
  if (s.Sort_org == OriginalsInS) part = "s/";
  if (s.Sort_org == OriginalsInLR) part = "l/";
  lists.originals = read_listing(root + part, original_kind, root + part);
  int o = static_cast<int>(lists.originals.size());
  if (o == 0) {
    write_message(MSG_NO_ORIGINALS, root.c_str());
    stop_startup();
  }
  if (o != n) {
    write_message(MSG_ORIGINAL_COUNT_HEAD);
    write_message(MSG_ORIGINAL_COUNT_VALUES, o, n);
    write_message(MSG_ORIGINAL_COUNT_BREAK);
    stop_startup();
  }

  if (s.Sort_org != OriginalsInLR) return;

  lists.rights = read_listing(root + "r/", right_kind, root + "r/");
  int r = static_cast<int>(lists.rights.size());
  if (r == 0) {
    write_message(MSG_NO_RIGHTS, root.c_str());
    stop_startup();
  }
  if (r != o) {
    write_message(MSG_RIGHT_COUNT_HEAD);
    write_message(MSG_RIGHT_COUNT_BREAK);
    stop_startup();
  }
}
