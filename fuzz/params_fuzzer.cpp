// The parameter file reader on any bytes as the parameter file: every key
// of the program, in its reading order, then every missing-key mode. Built
// once per program (FUZZ_SORTER selects the sorter's profile and keys).
#include <cstring>
#include <sstream>

#include "common/globals.h"
#include "common/paramfile.h"
#include "common/profile.h"
#include "fuzz/fuzz_support.h"

#ifdef FUZZ_SORTER
#include "sorter/settings.h"
using Settings = SorterSettings;
static const ProgramProfile& profile = sorter_profile;
#else
#include "viewer/settings.h"
using Settings = ViewerSettings;
static const ProgramProfile& profile = viewer_profile;
#endif

namespace {

// Every value that the reader hands back lies in its key's range.
void check_ranges(const Settings& s) {
  FUZZ_CHECK(Language == 0 || Language == 1);
  FUZZ_CHECK(s.VerboseMode >= 0 && s.VerboseMode <= 2);
  FUZZ_CHECK(s.Subfolder >= 0 && s.Subfolder <= 5);
#ifdef FUZZ_SORTER
  FUZZ_CHECK(s.Sort_org >= 0 && s.Sort_org <= 4);
  FUZZ_CHECK(s.Sort_za >= 0 && s.Sort_za <= 1);
  FUZZ_CHECK(s.Sort_zlr >= 0 && s.Sort_zlr <= 1);
  FUZZ_CHECK(s.Sort_zs >= 0 && s.Sort_zs <= 1);
  FUZZ_CHECK(s.Sort_ze_mpo >= 0 && s.Sort_ze_mpo <= 1);
  FUZZ_CHECK(s.LowerThreshold >= 0 && s.LowerThreshold <= 5);
  FUZZ_CHECK(s.UpperThreshold >= 0 && s.UpperThreshold <= 5);
  FUZZ_CHECK(s.MovingOption >= 0 && s.MovingOption <= 6);
#else
  FUZZ_CHECK(s.StartwithImage >= 1 && s.StartwithImage <= 9999);
  FUZZ_CHECK(s.AutoPlay >= 0 && s.AutoPlay <= 59);
  FUZZ_CHECK(s.MinRating >= 0 && s.MinRating <= 5);
  FUZZ_CHECK(s.GhostBustUse >= 0 && s.GhostBustUse <= 1);
  FUZZ_CHECK(s.DisplayMode >= 1 && s.DisplayMode <= 8);
  FUZZ_CHECK(s.Display_A >= 1 && s.Display_A <= 4);
  FUZZ_CHECK(s.Display_B >= 1 && s.Display_B <= 4);
  FUZZ_CHECK(s.FirstLineIndex >= 0 && s.FirstLineIndex <= 1);
#endif
}

// A text value is trimmed of blanks and fits the reader's buffer.
void check_text(const char* value) {
  const std::size_t length = std::strlen(value);
  FUZZ_CHECK(length <= MYMAXCHAR);
  FUZZ_CHECK(length == 0 || (value[0] != ' ' && value[length - 1] != ' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::start(profile);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);

  // As the program reads its settings; a fatal exit ends with status 1.
  Language = 0;
  fuzzsupport::open_message_file();
  Settings settings;
  int status = fuzzsupport::catching_exit([&] { read_settings(in, settings); });
  FUZZ_CHECK(status == -1 || status == 1);
  if (status == -1) {
    check_ranges(settings);
    check_text(settings.PathofImages.c_str());
  }

  // Every missing-key mode, the ones the programs do not pass included.
  for (int mode = 0; mode <= 4; ++mode) {
    fuzzsupport::open_message_file();
    int number = 0;
    status = fuzzsupport::catching_exit([&] { number = read_int(in, "Subfolder", 0, 5, 1, mode); });
    FUZZ_CHECK(status == 1 || (status == -1 && number >= 0 && number <= 5));

    fuzzsupport::open_message_file();
    char text[MYMAXCHAR + 1];
    status = fuzzsupport::catching_exit([&] { read_char(in, "PathofImages", text, "./", mode); });
    FUZZ_CHECK(status == 1 || status == -1);
    if (status == -1) check_text(text);
  }
  return 0;
}
