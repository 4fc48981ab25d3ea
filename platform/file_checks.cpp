// Looking at a file without being caught by what it may be (a named pipe
// blocks whoever opens it), and copying without harming an existing target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/descriptors.h"
#include "platform/platform.h"

namespace platform {

namespace {

// A read descriptor of a regular file; -1 for anything else (errno set,
// EINVAL when the path holds no regular file). Nothing else is opened: the
// type is looked at first, and checked again on what was opened.
int open_regular(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool copy_bytes(int in, int out) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(out, buf, static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

FileKind examine_file(const std::string& path, int* error) {
  *error = 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = errno;
    return errno == ENOENT ? FileKind::Missing : FileKind::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) return FileKind::NotRegular;
  int fd = open_regular(path);
  if (fd < 0) {
    *error = errno;
    return errno == EINVAL ? FileKind::NotRegular : FileKind::Unreadable;
  }
  close(fd);
  return FileKind::Regular;
}

std::FILE* open_regular_file(const std::string& path) {
  const int fd = open_regular(path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "r");
  if (!file) close(fd);
  return file;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int copy_file_replacing(const std::string& source, const std::string& target) {
  FdCloser in{open_regular(source)};
  if (in.fd < 0) return -1;

  // A hidden name, so that no listing takes a scratch file for an image.
  const std::string folder = folder_of(target);
  static unsigned scratch_count = 0;
  std::string scratch;
  int out = -1;
  for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
    scratch = folder + copy_scratch_name(static_cast<long>(getpid()), scratch_count++);
    out = open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0 && errno != EEXIST) return -1;
  }
  if (out < 0) return -1;

  bool ok = copy_bytes(in.fd, out);
  int saved = errno;
  if (close(out) != 0 && ok) ok = false, saved = errno;
  if (ok && rename(scratch.c_str(), target.c_str()) != 0) ok = false, saved = errno;
  if (ok) return 0;
  unlink(scratch.c_str());
  errno = saved;
  return -1;
}

}  // namespace platform
