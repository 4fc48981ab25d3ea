// The MPO splitter on any bytes as an .mpo file: the split allocates no more
// than the file holds (beyond the streams' own few kB), writes only its two
// split files in the application data folder, and neither is longer than
// the file.
#include <algorithm>

#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "pipeline/mpo_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(viewer_profile);
  const std::string image = fuzzsupport::input_folder() + "/photo.mpo";
  fuzzsupport::write_file(image, data, size);
  const std::string left = pipeline::mpo_split_file_path(image, "_mpo_l.jpg");
  const std::string right = pipeline::mpo_split_file_path(image, "_mpo_r.jpg");
  FUZZ_CHECK(left == fuzzsupport::appdata_folder() + "/photo_mpo_l.jpg");
  FUZZ_CHECK(right == fuzzsupport::appdata_folder() + "/photo_mpo_r.jpg");

  fuzzsupport::watch_allocations(true);
  pipeline::write_mpo_split_files(image, left, right);
  fuzzsupport::watch_allocations(false);
  FUZZ_CHECK(fuzzsupport::largest_allocation() <= std::max<std::size_t>(size, 16384));

  FUZZ_CHECK(fuzzsupport::read_file(left).size() <= size);
  FUZZ_CHECK(fuzzsupport::read_file(right).size() <= size);
  std::remove(left.c_str());
  std::remove(right.c_str());
  fuzzsupport::check_only_input_left();
  return 0;
}
