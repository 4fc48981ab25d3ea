// The viewer's list file reader and listing filter on any bytes as the
// image list file, under an absolute and three relative PathofImages.
#include <cstring>
#include <vector>

#include "common/extensions.h"
#include "common/profile.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "viewer/image_table.h"

namespace {

void check_table(const ViewerSettings& s, const ListingStop& stop, const ImageTable& t) {
  FUZZ_CHECK(t.n >= 0 && t.n <= kMaxImages);
  const bool relative_fault =
      stop.end == ListingEnd::RelativeWithDots || stop.end == ListingEnd::RelativeWithoutDot;
  // A relative path rejected for its dots must leave the table empty.
  if (relative_fault) FUZZ_CHECK(t.n == 0);
  const std::string base = s.PathofImages + subfolder_folder(s.Subfolder) + "/";
  // Entries run from 1 to t.n; slot 0 is not checked.
  for (int i = 1; i <= t.n; ++i) {
    const std::string& path = t.path[static_cast<std::size_t>(i)];
    FUZZ_CHECK(path.size() <= 255);
    FUZZ_CHECK(path.compare(0, base.size(), base) == 0);
    const std::string name = path.substr(base.size());
    FUZZ_CHECK(!name.empty() && name.find('\n') == std::string::npos);
    // strlen equal to the size means the name holds no NUL byte.
    FUZZ_CHECK(name.size() < 256 && std::strlen(name.c_str()) == name.size());
    FUZZ_CHECK(accepted_extension(name.c_str()));
  }
  // A PathTooLong stop carries the path that went past 255 characters.
  if (stop.end == ListingEnd::PathTooLong) FUZZ_CHECK(stop.path.size() > 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& scratch = fuzzsupport::start(viewer_profile);
  // Static, so the folders are made once per process, as start does its own set-up.
  static bool folders_made = false;
  if (!folders_made) {
    // A folder with an image's name is skipped as a folder.
    for (const char* f : {"/pics", "/pics/zl", "/pics/ze_mpo", "/pics/folder.jpg",
                          "/pics/zl/folder.jpg", "/cwd/pics", "/cwd/pics/folder.jpg"})
      platform::make_dir((scratch + f).c_str());
    folders_made = true;
  }
  struct Variant {
    std::string pathofimages;
    int subfolder;
  };
  // Two absolute variants with different Subfolder values and three relative forms, resolved
  // against the working folder scratch/cwd: "./pics/" and "pics/" reach scratch/cwd/pics,
  // "../pics/" reaches scratch/pics.
  const Variant variants[] = {
      {scratch + "/pics/", 1}, {scratch + "/pics/", 3}, {"./pics/", 5}, {"../pics/", 0}, {"pics/", 1}};

  for (const Variant& variant : variants) {
    ViewerSettings s;
    s.PathofImages = variant.pathofimages;
    s.Subfolder = variant.subfolder;
    ImageTable t;
    // Each variant reads from a fresh copy of the input, which must outlive the stream until
    // fclose.
    std::vector<char> bytes(data, data + size);
    std::FILE* list = fuzzsupport::open_bytes(bytes);
    FUZZ_CHECK(list != nullptr);
    fuzzsupport::open_message_file();
    const ListingStop stop = read_image_list(list, s, t);
    std::fclose(list);
    check_table(s, stop, t);
  }
  return 0;
}
