// A shoot in a temporary folder, with its own application data folder and
// working directory, and the built sorter run on it as a user would.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace sortertest {

// Parameter values that differ from the shoot's standard settings. A value
// of `absent` leaves the key out of the file.
using Params = std::vector<std::pair<std::string, std::string>>;
extern const char* const absent;

class Shoot {
 public:
  Shoot();

  std::string root() const { return dir_ / "shoot"; }     // PathofImages
  std::string app() const { return dir_ / "appdata"; }    // APPDATA
  std::string cwd() const { return dir_ / "cwd"; }        // working directory of the run
  std::string at(const std::string& rel) const { return root() + "/" + rel; }
  std::string appfile(const std::string& name) const { return app() + "/Veldra Rating/" + name; }

  // A tiny image at root/rel (folders made as needed); JPEG unless the
  // extension says TIFF. An .mpo file is a JPEG under that name.
  void image(const std::string& rel, unsigned rgb = 0x336699);
  // Sets XMP:Rating of the files (relative to root) with the real exiftool.
  void rate(const std::vector<std::string>& rels, int rating);
  // The XMP:Rating read back by the real exiftool; "" when there is none.
  std::string rating_of(const std::string& rel) const;

  // Writes the parameter file: the twelve keys in their order with the
  // standard values (English, Subfolder 3, PathofImages = root), changed by
  // `changes`. Returns its path.
  std::string params(const Params& changes = {}) const;

  // Runs the built sorter with the parameter file, APPDATA set, PATH holding
  // the system's exiftool and the shoot's own working directory; `launcher`
  // (such as prlimit and its options) starts it when given.
  testsupport::RunResult run(const std::string& param_file, const std::vector<std::string>& env = {},
                             const std::vector<std::string>& launcher = {}) const;

  // Runs the sorter as a user who may write only into the application data
  // folder and the shoot folders `writable` (relative to root, "" = root):
  // as root by running it as nobody (root passes every permission bit), else
  // as oneself with the other shoot folders read-only for the run. A file
  // that the test made unreadable stays unreadable to it.
  testsupport::RunResult run_restricted(const std::string& param_file,
                                        const std::vector<std::string>& writable) const;
  // Why run_restricted cannot work here ("" when it can).
  std::string restricted_unavailable() const;

  std::string published() const { return testsupport::read_file(appfile("veldra_sorting_message.txt")); }
  bool has_published() const { return testsupport::file_exists(appfile("veldra_sorting_message.txt")); }
  bool has_pending() const { return testsupport::file_exists(appfile("veldra_sorting_message.tmp")); }
  std::string readyflag() const { return testsupport::read_file(appfile("veldra_sorting_message_ready.txt")); }

  // Every file and folder below root ("rel" -> content, folders as "rel/" -> "",
  // links as "rel" -> "-> target", other kinds as "rel" -> "<special>").
  std::map<std::string, std::string> tree() const;

 private:
  testsupport::TempDir dir_{"veldra_sorter"};
};

}  // namespace sortertest
