// Writing a typed rating into its image.
#include "viewer/rating_write.h"

#include "common/rating.h"
#include "viewer/navigation.h"
#include "viewer/viewer_messages.h"

void write_typed_rating(Viewer& v) {
  LoopState& s = v.loop;
  if (!s.rating_changed) return;
  s.rating_changed = false;

  const int index = s.typed_index;
  const std::string& path = v.table.path[index];
  int held = s.typed_rating;
  if (WriteRating(v.exiftool, path, s.typed_rating) == 0) {
    status_message("wt", 1097, s.typed_rating, path.c_str());
  } else {
    held = read_image_rating(v, index);
    status_message("wt", kRatingNotWritten, s.typed_rating, path.c_str(), held);
    std::string scratch = exiftool_scratch_file(path);
    if (!scratch.empty()) status_message("at", kScratchFileLeft, scratch.c_str());
  }
  v.table.rating[index] = static_cast<signed char>(held);
  if (index == v.current_index) s.shown_rating = held;
}
