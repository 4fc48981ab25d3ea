// veldra_sorting: writes the ratings of a rated shoot into its originals and
// partner files, or copies or moves them into rating or class folders.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"
#include "platform/platform.h"
#include "sorter/exits.h"
#include "sorter/image_pass.h"
#include "sorter/listings.h"
#include "sorter/settings.h"
#include "sorter/sorter_messages.h"

namespace {

void launcher_notice() {
  std::printf("\nUm die Software zu starten, bitte 'veldra_rating_gui.vbs' verwenden!\n\n");
  std::printf("To start the software, please use 'veldra_rating_gui.vbs'!\n\n");
  std::printf("Please hit Enter // Bitte Enter Taste...\n");
  std::fflush(stdout);
  std::getchar();
}

}  // namespace

int main(int argc, char** argv) {
  set_program_profile(&sorter_profile);
#ifdef SIGXFSZ
  // A file size limit then fails a copy, which is reported and leaves the
  // target as it was, instead of ending the run in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const std::string working_dir = platform::working_directory();

  if (argc != 2) {
    launcher_notice();
    return 0;
  }
  theappdata = platform::require_appdata_folder();

  // Only a regular file holds settings: a folder holds none, and a named
  // pipe or a device would keep the run waiting for ever.
  std::ifstream params;
  int error;
  if (platform::examine_file(argv[1], &error) == platform::FileKind::Regular) params.open(argv[1]);
  if (!open_message_file()) {
    std::fprintf(stderr, "veldra_sorting: cannot write %s\n",
                 appdata_path(program_profile().message_file).c_str());
    return 1;
  }
  if (!params.is_open() || !params.good()) {
    // The Language key cannot be read, so the message comes in both languages.
    std::fputs(getmess(0, MSG_PARAMS_UNREADABLE), messagefile);
    std::fputs(getmess(1, MSG_PARAMS_UNREADABLE), messagefile);
    stop_startup();
  }

  SorterSettings settings;
  read_settings(params, settings);
  params.close();

  const std::string exiftool = platform::find_exiftool(working_dir);
  if (exiftool.empty()) {
    write_message(MSG_NO_EXIFTOOL);
    stop_startup();
  }
  std::fflush(nullptr);

  if (settings.PathofImages.empty()) {
    // An empty value would list and sort the working directory.
    write_message(MSG_PATH_EMPTY);
    stop_startup();
  }
  if (settings.PathofImages.back() != '/') settings.PathofImages += '/';

  ShootLists lists;
  list_shoot(settings, lists);
  message_handover();

  for (std::size_t i = 0; i < lists.rated.size(); ++i) sort_image(i, lists, settings, exiftool);
  return 0;
}
