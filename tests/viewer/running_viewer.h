// The running viewer under Xvfb as a user meets it: a small shoot of JPEGs
// rated with the real exiftool, the viewer started in the background, keys
// pressed with xdotool, and what it leaves: every report it wrote to its
// message file (from its message log), its load log, the images' XMP:Rating and the rating CSV.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "viewer_run.h"
#include "x_server.h"

// Ratings of test images beyond what exiftool stores.
const int kUntagged = -9;    // no XMP:Rating at all (reads as 0)
const int kUnreadable = -10; // an empty file: exiftool fails on it

class RunningViewerOnX : public ViewerRun {
 private:
  bool act_then_resume(const std::function<bool()>& act) {
    const bool done = act();
    // xdotool has waited for the server; the events reach the viewer's
    // connection with the server's next flush.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    viewer->resume();
    return done;
  }

 protected:
  XServer server;
  std::string load_log = root / "loads.txt";
  std::string message_log = root / "messages.txt";
  std::string console_log;  // when set, the viewer's standard error goes there
  std::unique_ptr<Background> viewer;

  void SetUp() override {
    ViewerRun::SetUp();
    for (const char* tool : {"Xvfb", "xdotool", "exiftool"})
      if (!on_path(tool)) GTEST_SKIP() << "no " << tool << " on this machine";
    // The real exiftool from PATH, not the fixture's empty stand-in.
    std::remove((work + "/exiftool").c_str());
    ASSERT_TRUE(server.start_xvfb("640x480"));
    // The X libraries leave allocations LeakSanitizer would report.
    video = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display, "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::string image(int index) const { return pics + "/img_" + std::to_string(index) + ".jpg"; }

  // Images 1..n of 64 x 48 pixels in one colour, with these ratings.
  void make_shoot(const std::vector<int>& ratings, unsigned rgb = 0x808080) {
    std::map<int, std::vector<std::string>> by_rating;
    for (std::size_t k = 0; k < ratings.size(); ++k) {
      const std::string path = image(static_cast<int>(k) + 1);
      if (ratings[k] == kUnreadable) {
        testsupport::write_file(path, "");
        continue;
      }
      ASSERT_TRUE(testsupport::write_image(path, 64, 48, nullptr, nullptr, rgb));
      if (ratings[k] != kUntagged) by_rating[ratings[k]].push_back(path);
    }
    for (const auto& group : by_rating) {
      std::vector<std::string> argv{"exiftool", "-XMP:Rating=" + std::to_string(group.first),
                                    "-overwrite_original", "-q", "-q"};
      argv.insert(argv.end(), group.second.begin(), group.second.end());
      ASSERT_EQ(testsupport::run(argv).status, 0) << group.first;
    }
  }

  // The image's XMP:Rating as exiftool reads it; kUntagged when it has none.
  int xmp_rating(int index) const {
    testsupport::RunResult r =
        testsupport::run({"exiftool", "-XMP:Rating", "-b", "-n", "-q", "-q", image(index)});
    return r.out.empty() ? kUntagged : std::atoi(r.out.c_str());
  }

  // Starts the viewer with these settings and waits until its first image is
  // shown and the next one preloaded, with its window focused. "" or why not.
  std::string start_viewer(const std::string& parameters, const std::string& program_path = "",
                           const std::vector<std::string>& extra_env = {}) {
    testsupport::write_file(ini, parameters);
    std::remove(message_log.c_str());
    std::vector<std::string> env{"VELDRA_RATING_PASSES=", "VELDRA_LOAD_LOG=" + load_log,
                                 "VELDRA_MESSAGE_LOG=" + message_log};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    viewer.reset(new Background({program_path.empty() ? program() : program_path, ini},
                                environment(env), work, console_log));
    if (server.focus_window("VeldraRating").empty()) return "no viewer window: " + messages();
    if (!wait_loads_with("preload", 1)) return "no first preload: " + messages();
    return "";
  }

  // The load log's lines ("full 3", "single 4", "preload 5").
  std::vector<std::string> loads() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::read_file(load_log));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  bool wait_for(const std::function<bool()>& done, int timeout_ms = 30000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  bool wait_loads(std::size_t count) {
    return wait_for([&] { return loads().size() >= count; });
  }

  // Waits until `count` load lines begin with `kind`.
  bool wait_loads_with(const std::string& kind, std::size_t count) {
    return wait_for([&] {
      std::size_t found = 0;
      for (const std::string& line : loads()) found += line.rfind(kind + " ", 0) == 0;
      return found >= count;
    });
  }

  // Every report of the running viewer, in order: the message file holds
  // only the latest. Each report is one line.
  std::vector<std::string> seen() const {
    std::vector<std::string> reports;
    std::istringstream in(testsupport::read_file(message_log));
    std::string line;
    while (std::getline(in, line)) reports.push_back(line + "\n");
    return reports;
  }

  bool seen_message(const std::string& text) const {
    for (const std::string& m : seen())
      if (m == text) return true;
    return false;
  }

  bool wait_message(const std::string& text) {
    return wait_for([&] { return seen_message(text); });
  }

  // Presses the keys with no pause between them, so that they are usually
  // taken in one pass of the viewer's loop.
  bool press_together(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "0"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return server.tool(argv).status == 0;
  }

  // Does `act` (typing, closing the window) while the viewer stands still,
  // so that one pass of its loop takes every event it makes; `held_ms` more
  // of standing still first (so that an autoplay step falls due meanwhile).
  bool while_held(const std::function<bool()>& act, int held_ms = 0) {
    if (!viewer->stop()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
    return act_then_resume(act);
  }

  bool press_in_one_pass(const std::vector<std::string>& keys, int held_ms = 0) {
    return while_held([&] { return press_together(keys); }, held_ms);
  }

  // With VELDRA_HOLD_LOAD=<index>: waits until the viewer holds the full load
  // of that image, with the image before it still on the screen, types the
  // keys and lets the load go on.
  bool press_during_load(const std::vector<std::string>& keys) {
    if (!viewer->wait_stopped()) return false;
    return act_then_resume([&] { return press_together(keys); });
  }

  // A viewer of its own folder with the note dialog `script` beside it (none
  // when empty); the path to start.
  std::string viewer_with_dialog(const std::string& script) {
    const std::string bin = root / "bin";
    testsupport::make_dirs(bin);
    const std::string copy = bin + "/veldra_rating";
    if (!testsupport::file_exists(copy)) {
      std::filesystem::copy_file(program(), copy);
      chmod(copy.c_str(), 0755);
    }
    const std::string dialog = bin + "/rating_notice";
    std::remove(dialog.c_str());
    if (!script.empty()) {
      testsupport::write_file(dialog, script);
      chmod(dialog.c_str(), 0755);
    }
    return copy;
  }

  std::string answer_file() const { return app + "/Veldra Rating/rating_notice.txt"; }

  // The note column of the rating CSV, image 1 first.
  std::vector<std::string> csv_notes() const {
    std::vector<std::string> notes;
    std::istringstream in(csv());
    std::string line;
    while (std::getline(in, line)) {
      std::size_t at = 0;
      for (int field = 0; field < 3 && at != std::string::npos; ++field) {
        at = line.find("; ", at);
        if (at != std::string::npos) at += 2;
      }
      if (at != std::string::npos) notes.push_back(line.substr(at));
    }
    return notes;
  }

  // Esc unless the viewer has ended already; its exit status.
  int quit() {
    if (viewer->running()) server.press({"Escape"});
    return viewer->wait(20000);
  }

  std::string written_message(int index, int rating) const {
    return "Rating = " + std::to_string(rating) + " has been written into image " + reported(index) +
           ".\n";
  }

  // The image's path as the viewer's reports name it: PathofImages with its
  // '/', the empty Subfolder folder, one '/' and the name.
  std::string reported(int index) const { return pics + "//img_" + std::to_string(index) + ".jpg"; }

  std::string read_message(int index, int n, int rating) const {
    return std::to_string(index) + "/" + std::to_string(n) + ": Rating = " + std::to_string(rating) +
           " read from image " + reported(index) + ".\n";
  }

  // The rating column of the rating CSV, image 1 first.
  std::vector<int> csv_ratings() const {
    std::vector<int> ratings;
    std::istringstream in(csv());
    std::string line;
    while (std::getline(in, line)) {
      std::size_t first = line.find("; ");
      std::size_t second = first == std::string::npos ? first : line.find("; ", first + 2);
      if (second == std::string::npos) continue;
      ratings.push_back(std::atoi(line.c_str() + second + 2));
    }
    return ratings;
  }
};
