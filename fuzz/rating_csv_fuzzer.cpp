// The rating CSV reader on any bytes, with a round trip: the table read
// from the bytes, rewritten and read again, is the same table.
#include <vector>

#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "viewer/image_table.h"

namespace {

// Names as a listing gives them; a blank or a ';' in a name included.
const char* const kNames[] = {"a.jpg",  "b.JPG",   "c d.tif", "x;y.jpg",
                              "e.jpeg", "f.TIFF",  "g.mpo",   "h i .MPO"};

ImageTable listed_table() {
  ImageTable t;
  t.path.assign(1, std::string());
  for (const char* name : kNames) t.path.push_back(std::string("/pics/") + name);
  t.n = static_cast<int>(t.path.size()) - 1;
  reserve_columns(t);
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(viewer_profile);
  const std::string first = fuzzsupport::input_folder() + "/veldra_rating.csv";
  const std::string second = fuzzsupport::working_folder() + "/veldra_rating.csv";
  fuzzsupport::write_file(first, data, size);

  ImageTable read = listed_table();
  read_rating_csv(first, read);
  FUZZ_CHECK(write_rating_csv(second, read) == platform::RewriteResult::Rewritten);
  ImageTable again = listed_table();
  read_rating_csv(second, again);
  std::remove(second.c_str());

  for (int i = 1; i <= read.n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (read.rating[k] != again.rating[k] || read.note[k] != again.note[k]) {
      std::fprintf(stderr, "image %d: rating %d note \"%s\" (%zu bytes) came back as %d \"%s\"\n", i,
                   read.rating[k], read.note[k].c_str(), read.note[k].size(), again.rating[k],
                   again.note[k].c_str());
      FUZZ_CHECK(!"the rewritten rating CSV reads back as the same table");
    }
  }
  return 0;
}
