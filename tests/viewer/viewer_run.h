// Running veldra_rating as a user would: a temporary application data
// folder, an image folder, a parameter file, and the files it leaves.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

// A program started in the background (the viewer while a test looks at its
// windows). Its standard input is a pipe the test may write to; its standard
// error goes into `errors_path` when one is given.
struct Background {
  pid_t pid = -1;
  int input = -1;

  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& cwd, const std::string& errors_path = "") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      for (const std::string& e : env) {
        std::size_t eq = e.find('=');
        if (eq == std::string::npos) continue;
        std::string name = e.substr(0, eq);
        if (eq + 1 == e.size()) unsetenv(name.c_str());
        else setenv(name.c_str(), e.c_str() + eq + 1, 1);
      }
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      dup2(fds[0], 0);
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 1);
      if (!errors_path.empty()) {
        int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors < 0 || dup2(errors, 2) < 0) _exit(126);
      }
      close(fds[1]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(fds[0]);
    input = fds[1];
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() {
    if (input >= 0) close(input);
    if (pid > 0 && running()) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  bool running() {
    if (pid <= 0 || finished_) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      finished_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }

  // Waits until the program stands stopped (SIGSTOP, from outside or its
  // own); false when it ends or does not stop within the time.
  bool wait_stopped(int timeout_ms = 30000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (pid > 0 && !finished_) {
      int status = 0;
      const pid_t got = waitpid(pid, &status, WUNTRACED | WNOHANG);
      if (got == pid && WIFSTOPPED(status)) return true;
      if (got == pid) {
        finished_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Holds the program where it is, as a long step of its own would.
  bool stop() { return pid > 0 && kill(pid, SIGSTOP) == 0 && wait_stopped(); }
  void resume() {
    if (pid > 0) kill(pid, SIGCONT);
  }

  // The exit status, or -1 when it has not ended within the time.
  int wait(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

 private:
  bool finished_ = false;
  int status_ = -1;
};

class ViewerRun : public ::testing::Test {
 protected:
  testsupport::TempDir root{"viewer"};
  std::string app = root / "app";            // APPDATA
  std::string pics = root / "pics";          // the image folder
  std::string work = root / "work";          // working directory, holds an exiftool
  std::string ini = root / "work/veldra_rating.ini";
  // Display settings of the run; tests for X replace them.
  std::vector<std::string> video{"SDL_VIDEODRIVER=dummy", "DISPLAY="};
  // A program that starts the viewer, such as prlimit with its options.
  std::vector<std::string> launcher;
  std::string viewer = program();
  std::vector<std::string> launcher_env;  // what the launcher needs set

  void SetUp() override {
    testsupport::make_dirs(app + "/Veldra Rating");
    testsupport::make_dirs(pics);
    testsupport::make_dirs(work);
    // The viewer only needs an exiftool to be there in this part of its life.
    testsupport::write_file(work + "/exiftool", "");
  }

  static std::string program() { return testsupport::built("viewer/veldra_rating"); }

  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    // Start-up tests end the run before the first image (VELDRA_RATING_PASSES=0);
    // tests of the running viewer override it.
    std::vector<std::string> env{"APPDATA=" + app, "XDG_CONFIG_HOME=", "SDL_AUDIODRIVER=dummy",
                                 "VELDRA_RATING_PASSES=0"};
    env.insert(env.end(), video.begin(), video.end());
    env.insert(env.end(), launcher_env.begin(), launcher_env.end());
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // Writes the parameter file and runs the viewer on it.
  testsupport::RunResult start(const std::string& parameters,
                               const std::vector<std::string>& extra_env = {},
                               const std::string& cwd = "") {
    testsupport::write_file(ini, parameters);
    std::vector<std::string> argv = launcher;
    argv.push_back(viewer);
    argv.push_back(ini);
    return testsupport::run(argv, environment(extra_env), cwd.empty() ? work : cwd, "", 60);
  }

  // The usual settings for a quick run on the image folder, then `more`.
  std::string settings(const std::string& more = "", int verbose = 0) const {
    // The first matching line wins, so `more` overrides what follows it.
    return more + "Language=1\nVerboseMode=" + std::to_string(verbose) + "\nPathofImages=" + pics +
           "\nSubfolder=1\nStartwithImage=1\nAutoPlay=0\nMinRating=0\nGhostBustUse=0\n"
           "DisplayMode=1\nDisplay_A=1\nDisplay_B=2\nFirstLineIndex=1\n";
  }

  std::string messages() const {
    return testsupport::read_file(app + "/Veldra Rating/veldra_rating_message.txt");
  }
  std::string readyflag() const {
    return testsupport::read_file(app + "/Veldra Rating/veldra_rating_message_ready.txt");
  }
  std::string csv(const std::string& folder = "") const {
    return testsupport::read_file((folder.empty() ? pics : folder) + "/veldra_rating.csv");
  }
  void touch(const std::string& path) const { testsupport::write_file(path, ""); }

  // Later runs go as a user whom permission bits bind: nobody when the tests
  // run as root, else the user running them. The test folders become
  // reachable for that user, the application data folder and the image
  // folder its own, and the viewer a copy it can run if the build tree is out
  // of its reach. Returns why that cannot be arranged ("" when it can).
  std::string run_as_plain_user() {
    if (geteuid() != 0) return "";
    if (chmod(root.path().c_str(), 0755) != 0) return "the test folder cannot be opened to nobody";
    if (testsupport::run({"chown", "-R", "nobody:", app, pics}).status != 0)
      return "the test folders cannot be given to nobody";
    if (!testsupport::nobody_cannot_run(viewer).empty()) {
      testsupport::make_dirs(root / "bin");
      viewer = root / "bin/veldra_rating";
      testsupport::run({"cp", program(), viewer});
      // The sanitizers' files may be out of reach too; leaks are not the point here.
      launcher_env = {"LSAN_OPTIONS=", "ASAN_OPTIONS=detect_leaks=0"};
    }
    const std::string why = testsupport::nobody_cannot_run(viewer);
    if (why.empty()) launcher = testsupport::as_nobody();
    return why;
  }
};
