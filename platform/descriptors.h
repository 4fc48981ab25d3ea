// Descriptor helpers shared by the platform's file routines.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

// Closes the descriptor when it goes (a negative one is none).
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// Writes all `size` bytes at the descriptor's offset. `done`, when given,
// counts the bytes written: after a failure, all that the call changed.
inline bool write_all(int fd, const char* data, std::size_t size, std::size_t* done = nullptr) {
  std::size_t written = 0;
  bool ok = true;
  while (written < size) {
    ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (done) *done = written;
  return ok;
}

}  // namespace platform
