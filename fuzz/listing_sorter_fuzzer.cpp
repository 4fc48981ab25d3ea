// The sorter's list file reader and listing filter on any bytes as the
// image list file, as the rated listing (names reported) and as an
// original listing (silent).
#include <cstring>
#include <vector>

#include "common/extensions.h"
#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "sorter/listings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(sorter_profile);
  const std::string prefix = "/shoot/zl/";
  for (bool rated : {true, false}) {
    std::vector<char> bytes(data, data + size);
    std::FILE* list = bytes.empty() ? std::fopen("/dev/null", "r")
                                    : fmemopen(bytes.data(), bytes.size(), "r");
    FUZZ_CHECK(list != nullptr);
    fuzzsupport::open_message_file();
    std::vector<std::string> entries;
    const ListFault fault =
        read_list_file(list, prefix, rated, rated ? MAX_RATED_IMAGES : 0, entries);
    std::fclose(list);

    FUZZ_CHECK(entries.size() <= MAX_RATED_IMAGES || !rated);
    if (fault == ListFault::TooMany) FUZZ_CHECK(rated && entries.size() == MAX_RATED_IMAGES);
    for (const std::string& entry : entries) {
      FUZZ_CHECK(entry.compare(0, prefix.size(), prefix) == 0);
      const std::string name = entry.substr(prefix.size());
      FUZZ_CHECK(!name.empty() && name.size() <= 255);
      FUZZ_CHECK(name.find('\n') == std::string::npos);
      FUZZ_CHECK(std::strlen(name.c_str()) == name.size());
      FUZZ_CHECK(accepted_extension(name.c_str()));
    }
  }
  return 0;
}
