// Starting a program from an argument vector, without a shell.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/deadline.h"
#include "platform/exec_arguments.h"
#include "platform/pipe_read.h"
#include "platform/platform.h"
#include "platform/process_end.h"

// The environment every spawned child inherits, passed as is to posix_spawnp.
extern char** environ;

namespace platform {

// Starts argv with the given file actions; 0 when it could not be started.
static pid_t spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
  // Callers check that argv is not empty, since args[0] is the program to start; posix_spawnp
  // looks it up on PATH when it has no slash.
  std::vector<char*> args = exec_arguments(argv);
  pid_t pid = 0;
  // A nonzero result means the start failed; 0 stands for that because no child ever has that pid.
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return 0;
  return pid;
}

// Turns a wait status into a shell-style code: a normal exit gives its own code, a death by signal
// gives 128 plus the signal, so SIGKILL (9) gives 137.
static int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// 127, as for a program that could not start, when the child cannot be waited for.
static int wait_status(pid_t pid) {
  int status = 0;
  return reap_within(pid, -1, &status) ? exit_status(status) : 127;
}

bool reap_within(pid_t pid, int ms, int* status) {
  if (ms < 0) {
    while (waitpid(pid, status, 0) < 0)
      if (errno != EINTR) return false;
    return true;
  }
  const Clock::time_point deadline = deadline_after(ms);
  // Short naps at first: a child asked to end usually has within a few ms.
  int nap_us = 500;
  // Polls without blocking; the nap doubles from 0.5 ms while under 20 ms, so naps top out at 32
  // ms, and it never outlasts the time left.
  for (;;) {
    pid_t got = waitpid(pid, status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) return false;
    int left = remaining_ms(deadline);
    if (left == 0) return false;
    usleep(static_cast<useconds_t>(nap_us < left * 1000 ? nap_us : left * 1000));
    if (nap_us < 20000) nap_us *= 2;
  }
}

void interrupt_then_kill(pid_t pid, int grace_ms) {
  int status = 0;
  kill(pid, SIGINT);
  if (reap_within(pid, grace_ms, &status)) return;
  kill(pid, SIGKILL);
  reap_within(pid, grace_ms, &status);
}

int run_program(const std::vector<std::string>& argv, const char* stdout_path) {
  if (argv.empty()) return 127;
  std::fflush(nullptr);  // keep our own buffered output ahead of the child's

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_path)
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  pid_t pid = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid == 0) return 127;
  return wait_status(pid);
}

int run_program_output(const std::vector<std::string>& argv, std::string& output, int timeout_ms,
                       std::string* errors) {
  output.clear();
  if (errors) errors->clear();
  if (argv.empty()) return 127;
  std::fflush(nullptr);

  int out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec keeps these pipe ends out of the child, except the copies dup2 puts at 1 and 2,
  // which lose that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return 127;
  if (errors && pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return 127;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (errors) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends here, or reading would never see the end of the output.
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  int err_fd = err[0];
  if (pid == 0) {
    close(out[0]);
    if (err_fd >= 0) close(err_fd);
    return 127;
  }
  const bool bounded = timeout_ms >= 0;
  const Clock::time_point deadline = deadline_after(bounded ? timeout_ms : 0);
  bool in_time = true;
  // The output to its end, then what is left of the errors.
  int out_fd = out[0];
  for (;;) {
    // Data keeps reading; the first End stops watching the output and goes on draining errors; a
    // second End, a timeout or a failed poll ends the loop.
    const PipeRead got = read_pipes(out_fd, err_fd, output, errors, bounded, deadline);
    if (got == PipeRead::Data) continue;
    if (got == PipeRead::End && out_fd >= 0) {
      out_fd = -1;
      continue;
    }
    // A failed poll ends the reading like a failed read.
    in_time = got != PipeRead::Timeout;
    break;
  }
  close(out[0]);
  if (err_fd >= 0) close(err_fd);
  if (!bounded) return wait_status(pid);
  int status = 0;
  // A child that has closed its pipes still gets only what is left of the deadline before it is
  // interrupted and reported as timed out.
  if (in_time && reap_within(pid, remaining_ms(deadline), &status)) return exit_status(status);
  interrupt_then_kill(pid, end_grace_ms(timeout_ms));
  return kTimedOut;
}

}  // namespace platform
