// veldra_rating, the stereo viewer: start-up from the argument check to the
// event loop, and the shut-down.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"
#include "pipeline/pair_loader.h"
#include "platform/platform.h"
#include "viewer/displays.h"
#include "viewer/event_loop.h"
#include "viewer/image_table.h"
#include "viewer/settings.h"
#include "viewer/shutdown.h"
#include "viewer/viewer.h"
#include "viewer/viewer_messages.h"

namespace {

const std::size_t kLongestPath = 255;  // the path buffers hold 255 characters

// Started any other way than by the launcher: say how, wait for Enter.
int launcher_notice() {
  std::fputs("\n", stdout);
  std::fputs("Um die Software zu starten, bitte 'veldra_rating_gui.vbs' verwenden!\n", stdout);
  std::fputs("\n", stdout);
  std::fputs("To start the software, please use 'veldra_rating_gui.vbs'!\n", stdout);
  std::fputs("\n", stdout);
  std::fputs("Please hit Enter // Bitte Enter Taste...\n", stdout);
  std::fflush(stdout);
  std::getchar();
  return 0;
}

// The autoplay values, taken right after the settings are read.
void start_autoplay(Viewer& v) {
  AutoplayState& a = v.autoplay;
  a.period = static_cast<Uint32>(v.settings.AutoPlay) * 1000u;
  a.due = SDL_GetTicks() + a.period;
  a.on = v.settings.AutoPlay > 0;
  a.counter_colour = a.on ? SDL_Color{255, 255, 0, 255} : SDL_Color{255, 255, 255, 255};
}

// The frame is composed in a parallel region in every pass, 10 ms apart.
// OpenMP's threads would spin through every pause and keep four or five
// cores busy while the viewer stands on one image; told to sleep, they cost
// nothing measurable per frame. The runtime reads the policy only when the
// program is loaded, so the program starts itself once more with it set.
void let_idle_threads_sleep(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY")) return;  // the user's choice stands
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not restarted: the run goes on with spinning threads.
}

}  // namespace

int main(int argc, char** argv) {
  let_idle_threads_sleep(argv);
  set_program_profile(&viewer_profile);
  // Past a file-size limit a write fails instead of killing us, so the rating
  // CSV keeps its old version and the user is told.
  std::signal(SIGXFSZ, SIG_IGN);
  // FreeImage's TIFF loader would let libtiff talk on standard error.
  pair_loader_init();

  Viewer v;
  v.table.path.resize(kMaxImages + 1);
  v.working_dir = platform::working_directory();

  if (argc != 2) return launcher_notice();
  theappdata = platform::require_appdata_folder();

  const std::string parameter_path = argv[1];
  const bool argument_fits = parameter_path.size() <= kLongestPath;
  std::ifstream parameters;
  // Only a regular file holds settings: a folder opens like a file here but
  // holds none, and a named pipe or a device would hold up the start for
  // ever. Anything else is unreadable.
  int error;
  if (argument_fits && platform::examine_file(parameter_path, &error) == platform::FileKind::Regular)
    parameters.open(parameter_path, std::ios::binary);

  messagefile = std::fopen(appdata_path(program_profile().message_file).c_str(), "w");

  if (!argument_fits) {
    // The language is not known yet: both, as for an unreadable file.
    write_extra(0, ArgumentTooLong);
    write_extra(1, ArgumentTooLong);
    viewer_error_exit();
  }
  if (!parameters.is_open() || !parameters.good()) {
    if (messagefile) {
      std::fputs(getmess(0, 168), messagefile);
      std::fputs(getmess(1, 168), messagefile);
    }
    viewer_error_exit();
  }

  read_settings(parameters, v.settings);
  parameters.close();
  start_autoplay(v);

  if (v.working_dir.empty() || v.working_dir.size() > kLongestPath) {
    write_extra(Language, WorkingDirUnusable);
    viewer_error_exit();
  }
  v.exiftool = platform::find_exiftool(v.working_dir);
  if (v.exiftool.empty()) {
    write_message(179);
    viewer_error_exit();
  }

  std::fflush(nullptr);

  ViewerSettings& s = v.settings;
  if (s.Subfolder == 2 && s.DisplayMode != Anaglyph) {
    write_message(188);
    make_readyflag();
    s.DisplayMode = Anaglyph;
  }
  if (!complete_pathofimages(s.PathofImages)) {
    write_extra(Language, PathofImagesTooLong, s.PathofImages.c_str());
    viewer_error_exit();
  }

  setup_displays(v);
  if (s.VerboseMode == 2) show_test_screen(v);

  list_images(v);
  if (s.VerboseMode == 2) {
    // The display test run ends after the count: no image, no rating CSV.
    release_displays(v.displays);
    return 0;
  }

  // A viewer killed while it rewrote the rating CSV leaves its scratch file
  // beside it; one that no running viewer owns is cleared away.
  platform::remove_orphan_scratch(s.PathofImages, platform::Scratch::Rewrite,
                                  file_name_of(rating_csv_path(s.PathofImages)));
  reserve_columns(v.table);
  read_rating_csv(rating_csv_path(s.PathofImages), v.table);
  v.current_index = s.StartwithImage;

  run_event_loop(v);
  return shut_down(v);
}
