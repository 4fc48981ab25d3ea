// The note dialog and its answer.
#include "viewer/note_dialog.h"

#include <limits.h>
#include <unistd.h>

#include "common/globals.h"
#include "platform/platform.h"
#include "viewer/dialog_position.h"
#include "viewer/image_table.h"
#include "viewer/note_answer.h"
#include "viewer/rating_write.h"
#include "viewer/viewer_messages.h"

namespace {

const char kDialogName[] = "rating_notice";

std::string own_folder() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  std::string exe(buffer, static_cast<std::size_t>(length));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

std::string answer_file() { return appdata_path("rating_notice.txt"); }

}  // namespace

std::string note_dialog_program() {
  const std::string beside = platform::find_program(own_folder() + "/" + kDialogName);
  return beside.empty() ? platform::find_program(kDialogName) : beside;
}

void open_note_dialog(Viewer& v) {
  // The image on the screen when n was pressed: a step in the same pass, or
  // the search and load of a move still running, has not shown another yet.
  const int index = v.loop.shown_before;
  const std::string program = note_dialog_program();
  if (program.empty()) {
    status_message("wt", kNoteDialogNotStarted, kDialogName);
    return;
  }
  const Displays& d = v.displays;
  const ViewerSettings& s = v.settings;
  DialogPosition at =
      note_dialog_position(s.DisplayMode, d.count, s.Display_A, s.Display_B, d.bounds);
  int status = platform::run_program({program, file_name_of(v.table.path[index]),
                                      v.table.note[index], std::to_string(at.x),
                                      std::to_string(at.y), "1"});
  // 127: the program could not be started after all.
  if (status == 127 && !platform::path_exists(answer_file())) {
    status_message("wt", kNoteDialogNotStarted, program.c_str());
    return;
  }
  // Only a dialog that left an answer holds navigation until it is read: one
  // that failed or was killed must not lock the viewer.
  if (platform::path_exists(answer_file())) {
    v.loop.note_pending = true;
    v.loop.note_index = index;
  }
}

void take_note_answer(Viewer& v) {
  LoopState& s = v.loop;
  // The answer of this run's dialog belongs to the image it was opened for;
  // one nobody here asked for (left from an earlier run) to the shown one.
  const int index = s.note_pending ? s.note_index : v.current_index;
  read_note_answer(answer_file(), v.table.note[index]);
  // The dialog has ended: an answer that cannot be read now (a folder of
  // that name, a file this user may not read) never will be, so navigation
  // is free again whether or not a note came back.
  s.note_pending = false;
}
