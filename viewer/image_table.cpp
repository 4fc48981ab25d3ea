// The image table: the folder listing with its filter, and the rating CSV.
#include "viewer/image_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/extensions.h"
#include "common/globals.h"
#include "common/line_string.h"
#include "common/messages.h"
#include "platform/platform.h"
#include "viewer/viewer_messages.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

const int kLongestName = 256;  // a listed name this long is refused

std::string trimmed(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  int length = del_lead_tailor(buffer.data());
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// A decimal integer as the runtime's atoi reads it (leading white space, a
// sign, digits). False when the text holds no number at all.
bool leading_number(const std::string& text, long long& value) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(start, &end, 10);
  return end != start;
}

}  // namespace

const char* subfolder_folder(int subfolder) {
  switch (subfolder) {
    case 2: return "za";
    case 3: return "zl";
    case 4: return "zs";
    case 5: return "ze_mpo";
    default: return "";
  }
}

int del_lead_tailor(char* text) {
  std::size_t length = std::strlen(text);
  std::size_t lead = 0;
  while (lead < length && text[lead] == ' ') ++lead;
  std::memmove(text, text + lead, length - lead + 1);
  length -= lead;
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
  return static_cast<int>(length);
}

std::string file_name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string rating_csv_path(const std::string& pathofimages) {
  return pathofimages + "veldra_rating.csv";
}

ListingStop read_image_list(std::FILE* list, const ViewerSettings& s, ImageTable& t) {
  const std::string folder = subfolder_folder(s.Subfolder);
  ListingStop stop;

  // The existence test needs an absolute path; a relative PathofImages
  // must stay inside the working directory. A fault there is reported at
  // the first listed entry that is tested.
  std::string tested_base;
  ListingEnd relative_fault = ListingEnd::Complete;
  if (!s.PathofImages.empty() && s.PathofImages[0] == '/') {
    tested_base = s.PathofImages;
  } else if (s.PathofImages.find("..") != std::string::npos) {
    relative_fault = ListingEnd::RelativeWithDots;
  } else if (s.PathofImages.find('.') == std::string::npos) {
    relative_fault = ListingEnd::RelativeWithoutDot;
  } else {
    tested_base = platform::working_directory() + "/" + s.PathofImages;
  }
  tested_base += folder + "/";

  if (t.path.size() < kMaxImages + 1) t.path.resize(kMaxImages + 1);
  int next = 1;
  char name[kLongestName + 1];
  for (;;) {
    int count = getline(list, name, kLongestName);
    if (count == kLongestName) {
      stop.end = ListingEnd::NameTooLong;
      break;
    }
    if (count == 0) break;  // an empty line or the end of the list
    if (std::strcmp(name, "l") == 0 || std::strcmp(name, "r") == 0) continue;

    if (relative_fault != ListingEnd::Complete) {
      stop.end = relative_fault;
      break;
    }
    if (platform::is_directory(tested_base + name)) continue;

    if (!accepted_extension(name)) {
      if (std::strcmp(name, "veldra_rating.csv") == 0) continue;
      write_message(847, name);
      make_readyflag();
      continue;
    }

    if (next > kMaxImages) {
      stop.end = ListingEnd::TooManyImages;
      break;
    }
    std::string path = s.PathofImages + folder + "/" + name;
    if (path.size() > 255) {  // the path column holds 255 characters: never cut one
      stop.end = ListingEnd::PathTooLong;
      stop.path = path;
      break;
    }
    t.path[static_cast<std::size_t>(next)] = path;
    ++next;
  }
  t.n = next - 1;
  return stop;
}

void list_images(Viewer& v) {
  ViewerSettings& s = v.settings;
  ImageTable& t = v.table;
  const std::string folder = subfolder_folder(s.Subfolder);

  std::fflush(nullptr);
  const std::string list_path = appdata_path("veldra_images.txt");
  // The table is filled from the listing this run made, never from the list
  // file, which another run may have written meanwhile: the rewrite at the
  // end would drop the notes of every image missing from a foreign listing.
  // A list file that cannot be written stops the run, as before.
  std::string listing;
  const bool written = platform::write_listing(s.PathofImages + folder, list_path, listing);

  File list(written ? platform::open_text_stream(listing) : nullptr);
  if (!list) {
    write_message(756);
    viewer_error_exit();
  }

  const ListingStop stop = read_image_list(list.get(), s, t);
  switch (stop.end) {
    case ListingEnd::Complete:
      break;
    case ListingEnd::NameTooLong:
      write_message(772);
      viewer_error_exit();
    case ListingEnd::RelativeWithDots:
      write_message(793, s.PathofImages.c_str());
      viewer_error_exit();
    case ListingEnd::RelativeWithoutDot:
      write_message(805, s.PathofImages.c_str());
      viewer_error_exit();
    case ListingEnd::TooManyImages:
      write_message(861, s.PathofImages.c_str(), folder.c_str(), kMaxImages);
      viewer_error_exit();
    case ListingEnd::PathTooLong:
      write_extra(Language, ImagePathTooLong, stop.path.c_str());
      viewer_error_exit();
  }

  if (t.n == 0) {
    write_message(874, s.PathofImages.c_str(), folder.c_str());
    viewer_error_exit();
  }
  if (s.StartwithImage > t.n) {
    write_message(884, t.n, s.StartwithImage);
    make_readyflag();
    s.StartwithImage = t.n;
  }
  if (s.VerboseMode > 0) {
    write_message(892, t.n);
    make_readyflag();
  }
  list.reset();
  if (messagefile) {
    std::fclose(messagefile);
    messagefile = nullptr;  // from here on each status message opens it anew
  }
  make_readyflag();
}

void reserve_columns(ImageTable& t) {
  const std::size_t size = static_cast<std::size_t>(t.n) + 1;
  t.rating.assign(size, -1);
  t.note.assign(size, std::string());
}

RatingCsvMatches rating_csv_matches(const ImageTable& t) {
  RatingCsvMatches m;
  m.index_of.reserve(static_cast<std::size_t>(t.n));
  for (int i = 1; i <= t.n; ++i) m.index_of.emplace(file_name_of(t.path[static_cast<std::size_t>(i)]), i);
  m.taken.assign(static_cast<std::size_t>(t.n) + 1, CsvMatch::None);
  return m;
}

void take_rating_csv_line(const std::string& whole_line, ImageTable& t, RatingCsvMatches& m) {
  // The fields are text: a NUL byte ends the line, since the rewrite could
  // not write what follows it.
  const std::string line = whole_line.substr(0, std::min(whole_line.find('\0'), kLongestCsvLine));
  const std::size_t first = line.find(';');
  if (first == std::string::npos) return;
  const std::size_t second = line.find(';', first + 1);
  if (second == std::string::npos) return;
  const std::size_t third = line.find(';', second + 1);
  if (third == std::string::npos) return;

  const auto listed = m.index_of.find(trimmed(line.substr(first + 1, second - first - 1)));
  if (listed == m.index_of.end()) return;  // an image no longer listed
  const std::size_t i = static_cast<std::size_t>(listed->second);
  long long index = 0;
  const bool index_matches = leading_number(line.substr(0, first), index) && index == listed->second;
  if (index_matches) {
    m.taken[i] = CsvMatch::ByIndexAndName;
  } else {
    if (m.taken[i] != CsvMatch::None) return;
    m.taken[i] = CsvMatch::ByName;
  }

  long long rating = 0;
  // A rating field without a number means no rating is known.
  if (!leading_number(line.substr(second + 1, third - second - 1), rating)) rating = -1;
  t.rating[i] = static_cast<signed char>(static_cast<unsigned long long>(rating) & 0xFFu);
  std::string note = trimmed(line.substr(third + 1)).substr(0, kLongestCsvNote);
  // A CR that ends the note belongs to the line end: the rewrite would put
  // it right in front of its '\n', which then reads as one CR LF line end.
  // Blanks that the cut leaves at the end would be trimmed on the next read.
  while (!note.empty() && (note.back() == '\r' || note.back() == ' ')) note.pop_back();
  t.note[i] = note;
}

void take_rating_csv_line(const std::string& line, ImageTable& t) {
  RatingCsvMatches m = rating_csv_matches(t);
  take_rating_csv_line(line, t, m);
}

void read_rating_csv(const std::string& csv_path, ImageTable& t) {
  // Only a regular file: a named pipe would hold the start-up, a device such
  // as /dev/zero would be one endless line.
  File in(platform::open_regular_file(csv_path));
  if (!in) return;
  RatingCsvMatches m = rating_csv_matches(t);
  // A line longer than any the rewrite writes is cut: what is beyond is read
  // over, so the lines after it still count.
  std::string line;
  for (;;) {
    line.clear();
    int c;
    while ((c = platform::text_getc(in.get())) != EOF && c != '\n')
      if (line.size() < kLongestCsvLine) line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty()) break;
    take_rating_csv_line(line, t, m);
    if (c == EOF) break;
  }
}

platform::RewriteResult write_rating_csv(const std::string& csv_path, const ImageTable& t) {
  std::string content;
  char number[16];
  for (int i = 1; i <= t.n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    // "%4d; %s; %2d; %s\n", built piece by piece: a note has no length limit.
    std::snprintf(number, sizeof number, "%4d", i);
    content += number;
    content += "; ";
    content += file_name_of(t.path[k]);
    std::snprintf(number, sizeof number, "; %2d; ", static_cast<int>(t.rating[k]));
    content += number;
    content += t.note[k];
    content += '\n';
  }
  return platform::rewrite_file(csv_path, content);
}
