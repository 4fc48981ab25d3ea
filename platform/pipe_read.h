// Reading a child's standard output and, when it comes through a pipe too,
// its standard error as they come, so that a child that writes much to one
// never blocks while this process waits on the other.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/deadline.h"
#include "platform/platform.h"

namespace platform {

// Waits until either pipe has something (-1: no such pipe), at most until
// `deadline` when `bounded`, and appends what came: the output to `out`, the
// errors to *errors (dropped when errors is null). Data: something came.
// End: the output pipe is at its end (or there is none), and nothing came
// on the other. An error pipe at its end is closed and set to -1.
inline PipeRead read_pipes(int out_fd, int& err_fd, std::string& out, std::string* errors, bool bounded,
                           Clock::time_point deadline) {
  char buf[65536];
  for (;;) {
    if (out_fd < 0 && err_fd < 0) return PipeRead::End;
    pollfd p[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    const int n = poll(p, 2, bounded ? remaining_ms(deadline) : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PipeRead::Failed;
    }
    if (n == 0) return PipeRead::Timeout;
    bool came = false;
    if (err_fd >= 0 && p[1].revents != 0) {
      const ssize_t k = read(err_fd, buf, sizeof buf);
      if (k > 0) {
        if (errors) errors->append(buf, static_cast<std::size_t>(k));
        came = true;
      } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(err_fd);
        err_fd = -1;
      }
    }
    if (out_fd >= 0 && p[0].revents != 0) {
      const ssize_t k = read(out_fd, buf, sizeof buf);
      if (k > 0) {
        out.append(buf, static_cast<std::size_t>(k));
        return PipeRead::Data;
      }
      if (k == 0) return came ? PipeRead::Data : PipeRead::End;
      if (errno != EINTR && errno != EAGAIN) return came ? PipeRead::Data : PipeRead::Failed;
    }
    if (came) return PipeRead::Data;
  }
}

}  // namespace platform
