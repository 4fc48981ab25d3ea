// Rewriting a file whole without losing it: through a scratch file and a
// rename where its folder allows that and the file has no other name, else
// in place with the old content kept in memory to put back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/descriptors.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The path a chain of symbolic links at the end of `path` leads to (the
// path itself when it is no link); "" for a loop or an unreadable link.
std::string link_target(std::string path) {
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buffer(256);
    ssize_t length;
    while ((length = readlink(path.c_str(), buffer.data(), buffer.size())) >=
           static_cast<ssize_t>(buffer.size()))
      buffer.resize(buffer.size() * 2);
    if (length <= 0) return "";
    std::string next(buffer.data(), static_cast<std::size_t>(length));
    path = next[0] == '/' ? next : folder_of(path) + next;
  }
  return "";
}

bool read_whole(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Whether this process may write the existing regular file: the open that
// would empty it for writing is made, without emptying it. Root may write
// a file without write bits; nobody may write an immutable one.
bool may_write(const std::string& target) {
  FdCloser file{open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  return file.fd >= 0;
}

enum class ScratchRoute { Done, Unavailable, WriteFailed };

ScratchRoute through_scratch(const std::string& target, const std::string& content,
                             const struct stat* old) {
  const std::string folder = folder_of(target);
  // Hidden, so that a folder listing never shows one a crash left behind.
  const std::string scratch =
      folder + rewrite_scratch_name(target.substr(folder.size()), static_cast<long>(getpid()));
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(scratch.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST) {  // left by an earlier process with our number
    unlink(scratch.c_str());
    fd = open(scratch.c_str(), flags, 0666);
  }
  if (fd < 0) return ScratchRoute::Unavailable;
  if (old) {
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only root can hand a file back to another owner: the file stays ours.
    }
    fchmod(fd, old->st_mode & 07777);
  }
  bool complete = write_all(fd, content.data(), content.size()) && fsync(fd) == 0;
  complete = close(fd) == 0 && complete;
  if (!complete) {
    unlink(scratch.c_str());
    return ScratchRoute::WriteFailed;
  }
  if (std::rename(scratch.c_str(), target.c_str()) != 0) {
    // A folder with the sticky bit, for one, lets us create files but not
    // replace another user's.
    unlink(scratch.c_str());
    return ScratchRoute::Unavailable;
  }
  FdCloser dir{open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) fsync(dir.fd);
  return ScratchRoute::Done;
}

// Writing over the old content is the last resort, so it goes as safely as
// it can: the room for a longer content is taken first, so a full disk or a
// size limit stops it before any old byte has changed; the old content is
// cut to the new length only after every new byte is written; and when a
// write fails, the old bytes go back over the changed ones, which needs no
// new room.
RewriteResult in_place(const std::string& target, const std::string& content) {
  // Non-blocking, so that a pipe put there meanwhile cannot hang us.
  FdCloser file{open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return RewriteResult::Kept;
  std::string old;
  if (!read_whole(file.fd, old)) return RewriteResult::Kept;
  const off_t old_size = static_cast<off_t>(old.size());

  if (content.size() > old.size() &&
      posix_fallocate(file.fd, 0, static_cast<off_t>(content.size())) != 0)
    return ftruncate(file.fd, old_size) == 0 ? RewriteResult::Kept : RewriteResult::Damaged;

  std::size_t done = 0;
  if (lseek(file.fd, 0, SEEK_SET) == 0 && write_all(file.fd, content.data(), content.size(), &done) &&
      ftruncate(file.fd, static_cast<off_t>(content.size())) == 0 && fsync(file.fd) == 0)
    return RewriteResult::Rewritten;

  const std::size_t changed = std::min(done, old.size());
  const bool back = lseek(file.fd, 0, SEEK_SET) == 0 && write_all(file.fd, old.data(), changed) &&
                    ftruncate(file.fd, old_size) == 0 && fsync(file.fd) == 0;
  return back ? RewriteResult::Kept : RewriteResult::Damaged;
}

}  // namespace

RewriteResult rewrite_file(const std::string& path, const std::string& content) {
  const std::string target = link_target(path);
  if (target.empty()) return RewriteResult::Kept;
  struct stat st;
  const bool exists = lstat(target.c_str(), &st) == 0;
  // A folder, a device or a pipe under that name is neither replaced nor
  // written into.
  if (exists && !S_ISREG(st.st_mode)) return RewriteResult::Kept;
  if (exists) {
    // A file this user may not write is left as it is, though a new file
    // could be renamed over it.
    if (!may_write(target)) return RewriteResult::Kept;
    // Every name of a file with several (hard links) must see the new
    // content: a rename would give only this name a new file.
    if (st.st_nlink > 1) return in_place(target, content);
  }

  switch (through_scratch(target, content, exists ? &st : nullptr)) {
    case ScratchRoute::Done:
      return RewriteResult::Rewritten;
    case ScratchRoute::WriteFailed:
      // The disk or the size limit is full: writing over the old file would
      // only put it at risk.
      return RewriteResult::Kept;
    case ScratchRoute::Unavailable:
      break;
  }
  return in_place(target, content);
}

}  // namespace platform
