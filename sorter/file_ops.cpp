#include "sorter/file_ops.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "common/globals.h"
#include "common/line_string.h"
#include "common/messages.h"
#include "common/rating.h"
#include "sorter/sorter_messages.h"

bool file_exist(const char* path) {
  int error;
  return platform::examine_file(path, &error) == platform::FileKind::Regular;
}

namespace {

// The text of a catalogue message in the current language. Copied out of the
// catalogue's one buffer, because the message that carries it is looked up next.
std::string reason_text(int number) { return getmess(Language, number); }

}  // namespace

std::string file_kind_reason(platform::FileKind kind, int error) {
  if (kind == platform::FileKind::NotRegular) return reason_text(MSG_REASON_NOT_REGULAR);
  return std::strerror(error);
}

bool copyFile(const char* source, const char* target) {
  return platform::copy_file_replacing(source, target) == 0;
}

namespace {

// Writes the message for a target that is not worked on: `not_found` when
// it does not exist, else why it is left alone. False when the target is a
// regular file that can be read.
bool report_unusable(const std::string& path, int not_found) {
  int error;
  platform::FileKind kind = platform::examine_file(path, &error);
  if (kind == platform::FileKind::Regular) return false;
  if (kind == platform::FileKind::Missing) {
    write_message(not_found, path.c_str());
  } else {
    std::string reason = file_kind_reason(kind, error);
    write_message(MSG_LEFT_ALONE, path.c_str(), reason.c_str());
  }
  make_readyflag();
  return true;
}

}  // namespace

// A failed write, with its cause when exiftool's scratch file beside the image is it.
static void report_failed_write(int rating, const std::string& path) {
  write_message(MSG_RATING_NOT_WRITTEN, rating, path.c_str());
  std::string scratch = exiftool_scratch_file(path);
  if (!scratch.empty()) write_message(MSG_SCRATCH_FILE_LEFT, scratch.c_str());
}

void func_exif(const std::string& exiftool, int enabled, int rating, const std::string& path) {
  if (enabled == 0) return;
  if (report_unusable(path, MSG_RATE_NOT_FOUND)) return;
  if (WriteRating(exiftool, path, rating) == 0)
    write_message(MSG_RATING_WRITTEN, rating, path.c_str());
  else
    report_failed_write(rating, path);
  make_readyflag();
}

namespace {

enum class Operation { Copy, Move };

// Creates the rating or class folder (only this last level: the level above
// is the file's own folder). "" when the folder is there, else why not.
std::string make_folder(const std::string& folder) {
  if (platform::make_dir(folder.c_str()) == 0) return "";
  int error = errno;
  if (error != EEXIST) return std::strerror(error);
  return platform::is_directory(folder) ? "" : std::strerror(ENOTDIR);
}

// A sorter killed in the middle of a copy leaves its hidden scratch copy in
// the rating or class folder. Each folder this run works in is cleared of
// those that no running sorter owns, once.
void clear_leftover_copies(const std::string& folder) {
  static std::set<std::string> cleared;
  if (cleared.insert(folder).second) platform::remove_orphan_scratch(folder, platform::Scratch::Copy);
}

void move_or_copy(Operation op, int enabled, const std::string& path, const char* folder_part,
                  const char* name) {
  if (enabled == 0) return;
  const bool move = op == Operation::Move;
  const std::string new_part = std::string(folder_part) + name + "/";

  if (report_unusable(path, move ? MSG_MOVE_NOT_FOUND : MSG_COPY_NOT_FOUND)) return;

  std::string target;
  std::string reason;
  if (!strrreplace(path, folder_part, new_part, target)) {
    // Without its folder part the target would be the file itself.
    reason = reason_text(MSG_REASON_NO_FOLDER_PART);
  } else {
    const std::string folder = target.substr(0, target.rfind('/'));
    reason = make_folder(folder);
    if (reason.empty()) clear_leftover_copies(folder);
  }
  // A rating folder or a link that leads back to the file: there is nothing
  // to copy or move, and the file must not be reported as sorted.
  if (reason.empty() && platform::same_file(path, target)) reason = reason_text(MSG_REASON_SAME_FILE);

  if (reason.empty()) {
    if (move) {
      if (platform::rename_noreplace(path.c_str(), target.c_str()) != 0)
        reason = errno == EEXIST ? reason_text(MSG_REASON_TARGET_EXISTS) : std::strerror(errno);
    } else {
      errno = 0;
      if (!copyFile(path.c_str(), target.c_str())) reason = errno != 0 ? std::strerror(errno) : "I/O error";
    }
  }

  if (reason.empty())
    write_message(move ? MSG_MOVED : MSG_COPIED, path.c_str(), new_part.c_str());
  else
    write_message(move ? MSG_NOT_MOVED : MSG_NOT_COPIED, path.c_str(), new_part.c_str(), reason.c_str());
  make_readyflag();
}

}  // namespace

void func_copy(int enabled, const std::string& path, const char* folder_part, const char* name) {
  move_or_copy(Operation::Copy, enabled, path, folder_part, name);
}

void func_rename(int enabled, const std::string& path, const char* folder_part, const char* name) {
  move_or_copy(Operation::Move, enabled, path, folder_part, name);
}
