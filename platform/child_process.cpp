// A helper program running beside this one, talked to through pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/deadline.h"
#include "platform/exec_arguments.h"
#include "platform/pipe_read.h"
#include "platform/platform.h"
#include "platform/process_end.h"

extern char** environ;

namespace platform {

namespace {

// Waits until fd is ready for `events` or the deadline passes; false on
// time-out or error.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, remaining_ms(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* path, char* const* args, int stdin_fd, int stdout_fd,
                             int stderr_fd, pid_t parent, int max_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  sigaction(SIGINT, &dfl, nullptr);  // an ignored SIGINT would stay ignored
  // End with the parent; it may have gone before this took effect. SIGINT,
  // not SIGKILL: exiftool then removes the scratch copy of an image it was
  // writing, which would otherwise stand beside the image and make every
  // later write to it fail.
  prctl(PR_SET_PDEATHSIG, SIGINT);
  if (getppid() != parent) _exit(127);
  // Copies above 2 first, so that placing one cannot overwrite the other.
  int in = fcntl(stdin_fd, F_DUPFD, 3);
  int out = fcntl(stdout_fd, F_DUPFD, 3);
  int err = stderr_fd < 0 ? 2 : fcntl(stderr_fd, F_DUPFD, 3);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
  if (stderr_fd >= 0 && dup2(err, 2) < 0) _exit(127);
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
    for (int fd = 3; fd < max_fd; ++fd) close(fd);
  execve(path, args, environ);
  _exit(127);
}

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, bool pipe_errors) {
  stop();
  if (argv.empty()) return false;
  std::string path = find_program(argv[0]);
  if (path.empty()) return false;

  std::vector<char*> args = exec_arguments(argv);
  rlimit limit{};
  int max_fd = (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536)
                   ? static_cast<int>(limit.rlim_cur)
                   : 65536;

  int to[2] = {-1, -1}, from[2] = {-1, -1}, errors[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {to[0], to[1], from[0], from[1], errors[0], errors[1]})
      if (fd >= 0) close(fd);
  };
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0 ||
      (pipe_errors && pipe2(errors, O_CLOEXEC) != 0)) {
    close_all();
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) exec_child(path.c_str(), args.data(), to[0], from[1], errors[1], parent, max_fd);
  if (pid < 0) {
    close_all();
    return false;
  }
  close(to[0]);
  close(from[1]);
  if (errors[1] >= 0) close(errors[1]);
  // A child that stops reading must not block our writes beyond their bound.
  fcntl(to[1], F_SETFL, fcntl(to[1], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  owner_ = parent;
  to_child_ = to[1];
  from_child_ = from[0];
  errors_from_child_ = errors[0];
  return true;
}

bool ChildProcess::running() const { return pid_ > 0 && owner_ == getpid(); }

bool ChildProcess::write_all(const std::string& data, int timeout_ms) {
  if (to_child_ < 0) return false;
  Clock::time_point deadline = deadline_after(timeout_ms);

  // A write to a child that has gone raises SIGPIPE: hold it back so that
  // the write just fails, and take away the one it raised.
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  bool ok = true;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(to_child_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_ready(to_child_, POLLOUT, deadline)) {
        ok = false;
        break;
      }
    } else {
      ok = false;
      break;
    }
  }
  if (!ok && !was_pending) {
    const timespec zero{0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return ok;
}

ChildProcess::Read ChildProcess::read_some(std::string& out, int timeout_ms, std::string* errors) {
  if (from_child_ < 0) return Read::Failed;
  return read_pipes(from_child_, errors_from_child_, out, errors, true, deadline_after(timeout_ms));
}

void ChildProcess::stop(const std::string& farewell, int farewell_ms, int grace_ms) {
  if (running()) {
    bool asked = !farewell.empty() && write_all(farewell, farewell_ms);
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
    int status = 0;
    if (!asked || !reap_within(pid_, farewell_ms, &status)) interrupt_then_kill(pid_, grace_ms);
  }
  for (int fd : {to_child_, from_child_, errors_from_child_})
    if (fd >= 0) close(fd);
  pid_ = 0;
  owner_ = 0;
  to_child_ = -1;
  from_child_ = -1;
  errors_from_child_ = -1;
}

}  // namespace platform
