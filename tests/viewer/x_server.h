// Real X servers for the tests of the viewer and the note dialog, and the X
// tools run against them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

inline bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A display number no other server uses.
// `attempt` moves the search on, for a retry after another test took the
// number first.
inline int free_display(int attempt = 0) {
  for (int n = 100 + static_cast<int>((getpid() + 37 * attempt) % 300);; ++n) {
    struct stat st;
    if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0 &&
        stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) != 0)
      return n;
  }
}

// Place and size of a window on the X screen.
struct Geometry {
  int x = -1, y = -1, w = -1, h = -1;
};

// One X server for the test: Xvfb (one display) or the multi-display
// Xorg (several displays side by side).
class XServer {
 public:
  std::string display;

  bool start_xvfb(const std::string& size) {
    // Xvfb picks a free display itself and names it once it listens: two
    // tests choosing a number at the same moment cannot meet on one server.
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen", "0",
             (size + "x24").c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    own_child_ = true;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid_ < 0 || number.empty()) return false;
    display = ":" + number;
    return wait_ready();
  }

  // `env`: further variables for the multi-display tool.
  bool start_multi(const std::vector<std::string>& modes, const std::vector<std::string>& env = {}) {
    // A test running beside this one may take the display number between
    // the look and the start: the script then fails, and another number is
    // tried.
    testsupport::RunResult r;
    for (int attempt = 0; attempt < 5; ++attempt) {
      display = ":" + std::to_string(free_display(attempt));
      std::vector<std::string> argv{"bash", VELDRA_MULTI_DISPLAY, display};
      argv.insert(argv.end(), modes.begin(), modes.end());
      r = testsupport::run(argv, env, "", "", 30);
      if (r.status == 0) break;
    }
    if (r.status != 0) return false;
    pid_ = std::atoi(r.out.c_str());
    if (pid_ <= 0 || !wait_ready()) return false;
    // RandR answers with the outputs as first set up until someone asks it
    // to look again; xrandr's query does, as a desktop session would.
    return testsupport::run({"xrandr", "-q"}, {"DISPLAY=" + display}).status == 0;
  }

  // Runs an X tool (xdotool, import, ...) against this server.
  testsupport::RunResult tool(const std::vector<std::string>& argv, int timeout_s = 15) const {
    // LeakSanitizer, where the tests run under it, need not look at the X tools.
    return testsupport::run(argv, {"DISPLAY=" + display}, "", "", timeout_s);
  }

  // The window whose name is exactly `title`.
  Geometry geometry(const std::string& title) const {
    testsupport::RunResult r =
        tool({"xdotool", "search", "--name", "^" + title + "$", "getwindowgeometry"});
    Geometry g;
    std::size_t p = r.out.find("Position: ");
    if (p != std::string::npos) std::sscanf(r.out.c_str() + p, "Position: %d,%d", &g.x, &g.y);
    p = r.out.find("Geometry: ");
    if (p != std::string::npos) std::sscanf(r.out.c_str() + p, "Geometry: %dx%d", &g.w, &g.h);
    return g;
  }

  // Waits for the visible window named exactly `title`, gives it the
  // keyboard (with no window manager nobody else does) and returns its id;
  // "" when none came.
  std::string focus_window(const std::string& title) const {
    testsupport::RunResult r =
        tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
    const std::string id = r.out.substr(0, r.out.find('\n'));
    if (r.status != 0 || id.empty()) return "";
    tool({"xdotool", "windowfocus", "--sync", id});
    return id;
  }

  // Presses and releases the keys (xdotool key names) one after another.
  bool press(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv{"xdotool", "key"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return tool(argv).status == 0;
  }

  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (own_child_) {
      waitpid(pid_, nullptr, 0);
    } else {
      for (int i = 0; i < 200 && kill(pid_, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

 private:
  pid_t pid_ = -1;
  bool own_child_ = false;

  // Ready once a client gets through. Not by the socket file: a server
  // ending on the same number a moment before may have removed the file of
  // its successor, whose clients still reach it by its abstract socket.
  bool wait_ready() {
    for (int i = 0; i < 200; ++i) {
      if (testsupport::run({"xdotool", "getmouselocation"}, {"DISPLAY=" + display}, "", "", 5).status == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};
