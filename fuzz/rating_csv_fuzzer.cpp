// The rating CSV reader on any bytes, with a round trip: the table read
// from the bytes, rewritten and read again, is the same table; and the
// rewritten file read for a listing with its first picture taken out gives
// every other picture the same values, since they follow their names.
#include <vector>

#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "viewer/image_table.h"

namespace {

// Names as a listing gives them; a blank or a ';' in a name included.
const char* const kNames[] = {"a.jpg",  "b.JPG",   "c d.tif", "x;y.jpg",
                              "e.jpeg", "f.TIFF",  "g.mpo",   "h i .MPO"};

// The listing without its first `left_out` names.
ImageTable listed_table(std::size_t left_out = 0) {
  ImageTable t;
  t.path.assign(1, std::string());
  for (const char* name : kNames)
    if (left_out > 0) --left_out;
    else t.path.push_back(std::string("/pics/") + name);
  t.n = static_cast<int>(t.path.size()) - 1;
  reserve_columns(t);
  return t;
}

void report(const char* what, int i, const ImageTable& first, int j, const ImageTable& second) {
  const std::size_t k = static_cast<std::size_t>(i), l = static_cast<std::size_t>(j);
  std::fprintf(stderr, "%s: image %d: rating %d note \"%s\" (%zu bytes) came back as %d \"%s\"\n", what,
               i, first.rating[k], first.note[k].c_str(), first.note[k].size(), second.rating[l],
               second.note[l].c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(viewer_profile);
  const std::string first = fuzzsupport::input_folder() + "/veldra_rating.csv";
  const std::string second = fuzzsupport::working_folder() + "/veldra_rating.csv";
  fuzzsupport::write_file(first, data, size);

  ImageTable read = listed_table();
  read_rating_csv(first, read);
  for (int i = 1; i <= read.n; ++i)
    FUZZ_CHECK(read.note[static_cast<std::size_t>(i)].size() <= kLongestCsvNote);
  FUZZ_CHECK(write_rating_csv(second, read) == platform::RewriteResult::Rewritten);
  ImageTable again = listed_table();
  read_rating_csv(second, again);
  ImageTable shifted = listed_table(1);
  read_rating_csv(second, shifted);
  std::remove(second.c_str());

  for (int i = 1; i <= read.n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (read.rating[k] != again.rating[k] || read.note[k] != again.note[k]) {
      report("rewritten", i, read, i, again);
      FUZZ_CHECK(!"the rewritten rating CSV reads back as the same table");
    }
    if (i == 1) continue;
    if (read.rating[k] != shifted.rating[k - 1] || read.note[k] != shifted.note[k - 1]) {
      report("shifted", i, read, i - 1, shifted);
      FUZZ_CHECK(!"each line of the rewritten rating CSV follows its name to a new index");
    }
  }
  return 0;
}
