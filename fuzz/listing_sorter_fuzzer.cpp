// The sorter's list file reader and listing filter on any bytes as the
// image list file, as the rated listing (names reported, at most 9999) and
// as an original listing (silent, no limit), then put in pairing order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/extensions.h"
#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "sorter/listings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(sorter_profile);
  for (bool rated : {true, false}) {
    std::vector<char> bytes(data, data + size);
    std::FILE* list = fuzzsupport::open_bytes(bytes);
    FUZZ_CHECK(list != nullptr);
    fuzzsupport::open_message_file();
    std::vector<std::string> names;
    const ListFault fault = read_list_file(list, rated, rated ? MAX_RATED_IMAGES : 0, names);
    std::fclose(list);

    if (fault == ListFault::TooMany) FUZZ_CHECK(rated && names.size() == MAX_RATED_IMAGES);
    for (const std::string& name : names) {
      FUZZ_CHECK(!name.empty() && name.size() <= 255);
      FUZZ_CHECK(name.find('\n') == std::string::npos);
      FUZZ_CHECK(std::strlen(name.c_str()) == name.size());
      FUZZ_CHECK(accepted_extension(name.c_str()));
    }

    // The pairing order sorts any names: a comparator that is no strict
    // weak order would let std::sort run past the ends.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), pairing_before);
    FUZZ_CHECK(std::is_sorted(sorted.begin(), sorted.end(), pairing_before));
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
      FUZZ_CHECK(!pairing_before(sorted[i + 1], sorted[i]));
    std::sort(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    FUZZ_CHECK(names == sorted);
  }
  return 0;
}
