#include "sorter/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/globals.h"
#include "common/line_string.h"
#include "common/messages.h"
#include "common/rating.h"
#include "platform/platform.h"
#include "sorter/sorter_messages.h"

bool file_exist(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return in.is_open() && !platform::is_directory(path);
}

bool copyFile(const char* source, const char* target) {
  bool ok;
  bool target_written = false;  // only a target this copy opened is removed
  {
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    target_written = out.is_open();
    if (!in || !out) {
      ok = false;
    } else {
      char buf[1 << 16];
      while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        if (!out.write(buf, in.gcount())) break;
      }
      ok = !in.bad() && in.eof() && out.good();
      out.close();
      ok = ok && !out.fail();
    }
  }
  if (!ok && target_written) {
    int saved = errno;  // keeps the reason of the failure for the message
    std::remove(target);
    errno = saved;
  }
  return ok;
}

void func_exif(const std::string& exiftool, int enabled, int rating, const std::string& path) {
  if (enabled == 0) return;
  if (file_exist(path.c_str())) {
    if (WriteRating(exiftool, path, rating) == 0)
      write_message(MSG_RATING_WRITTEN, rating, path.c_str());
    else
      write_message(MSG_RATING_NOT_WRITTEN, rating, path.c_str());
  } else {
    write_message(MSG_RATE_NOT_FOUND, path.c_str());
  }
  make_readyflag();
}

namespace {

enum class Operation { Copy, Move };

// The reason text in the current language. Copied out of the catalogue's one
// buffer, because the message that carries it is looked up next.
std::string reason_text(int number) { return getmess(Language, number); }

void move_or_copy(Operation op, int enabled, const std::string& path, const char* folder_part,
                  const char* name) {
  if (enabled == 0) return;
  const bool move = op == Operation::Move;
  const std::string new_part = std::string(folder_part) + name + "/";

  if (!file_exist(path.c_str())) {
    write_message(move ? MSG_MOVE_NOT_FOUND : MSG_COPY_NOT_FOUND, path.c_str());
    make_readyflag();
    return;
  }

  const int not_done = move ? MSG_NOT_MOVED : MSG_NOT_COPIED;
  std::string target;
  if (!strrreplace(path, folder_part, new_part, target)) {
    // Without its folder part the target would be the file itself.
    std::string reason = reason_text(MSG_REASON_NO_FOLDER_PART);
    write_message(not_done, path.c_str(), new_part.c_str(), reason.c_str());
    make_readyflag();
    return;
  }

  // Only the last level is created: the level above is the file's own folder.
  std::string folder = target.substr(0, target.rfind('/'));
  platform::make_dir(folder.c_str());

  std::string reason;
  if (move) {
    if (platform::rename_noreplace(path.c_str(), target.c_str()) != 0)
      reason = errno == EEXIST ? reason_text(MSG_REASON_TARGET_EXISTS) : std::strerror(errno);
  } else {
    errno = 0;
    if (!copyFile(path.c_str(), target.c_str()))
      reason = errno != 0 ? std::strerror(errno) : "I/O error";
  }

  if (reason.empty())
    write_message(move ? MSG_MOVED : MSG_COPIED, path.c_str(), new_part.c_str());
  else
    write_message(not_done, path.c_str(), new_part.c_str(), reason.c_str());
  make_readyflag();
}

}  // namespace

void func_copy(int enabled, const std::string& path, const char* folder_part, const char* name) {
  move_or_copy(Operation::Copy, enabled, path, folder_part, name);
}

void func_rename(int enabled, const std::string& path, const char* folder_part, const char* name) {
  move_or_copy(Operation::Move, enabled, path, folder_part, name);
}
