// Writing a typed rating into its image.
#include "viewer/rating_write.h"

#include "common/rating.h"
#include "viewer/navigation.h"
#include "viewer/viewer_messages.h"

void write_typed_rating(Viewer& v) {
  LoopState& s = v.loop;
  // The flag is cleared before the write, so a second call in the same pass returns here and the
  // rating is written only once.
  if (!s.rating_changed) return;
  s.rating_changed = false;

  const int index = s.typed_index;
  const std::string& path = v.table.path[index];
  // The typed rating is what the table takes after a successful write. A failed write replaces it
  // below.
  int held = s.typed_rating;
  if (WriteRating(v.exiftool, path, s.typed_rating) == 0) {
    s.report_number = 1097;
  } else {
    // The write failed, so the table takes what the file still holds, read back from the image.
    held = read_image_rating(v, index);
    s.report_number = kRatingNotWritten;
    s.report_scratch = exiftool_scratch_file(path);
  }
  s.report_held = held;
  v.table.rating[index] = static_cast<signed char>(held);
  // The shown rating follows only when the image whose rating was typed is still the current one.
  if (index == v.current_index) s.shown_rating = held;
}

void report_typed_rating(Viewer& v, const char* mode) {
  LoopState& s = v.loop;
  // A report number of 0 means no report is pending. Clearing it at the end publishes each report
  // once.
  if (s.report_number == 0) return;
  const char* path = v.table.path[s.typed_index].c_str();
  if (s.report_number == 1097)
    status_message(mode, 1097, s.typed_rating, path);
  else
    status_message(mode, s.report_number, s.typed_rating, path, s.report_held);
  // A scratch file of exiftool beside the image makes every write to it fail.
  if (s.report_number == kRatingNotWritten && !s.report_scratch.empty())
    status_message("at", kScratchFileLeft, s.report_scratch.c_str());
  s.report_number = 0;
}
