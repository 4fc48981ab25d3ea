/*
 * Builds a throwaway shoot for end-to-end runs of the built sorter: the constructor makes the
 * application data, shoot and working folders inside one temporary directory, image and rate fill
 * the shoot, and params writes the parameter file that run and run_restricted hand to the binary.
 * Ratings are set and read back with the system exiftool, so image must come before rate. The run
 * gets an environment of only APPDATA and PATH plus any extras, and tree snapshots everything
 * below root so tests can compare the shoot before and after a run.
 */
#include "tests/sorter/sorter_shoot.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace sortertest {

namespace fs = std::filesystem;
using testsupport::RunResult;

// Sentinel for Params values: a value equal to it makes params leave that key out of the file, so
// a test can check how the sorter copes with a missing key.
const char* const absent = "\x01" "absent";
// rate and rating_of call this fixed path directly, so PATH and any exiftool placed in the working
// directory never affect how a test prepares or checks ratings.
static const char* const exiftool = "/usr/bin/exiftool";

// The Veldra Rating folder is made up front so that appfile paths exist even before the sorter has
// written anything there.
Shoot::Shoot() {
  testsupport::make_dirs(app() + "/Veldra Rating");
  testsupport::make_dirs(root());
  testsupport::make_dirs(cwd());
}

void Shoot::image(const std::string& rel, unsigned rgb) {
  std::string path = at(rel);
  testsupport::make_dirs(fs::path(path).parent_path().string());
  std::string ext = fs::path(path).extension().string();
  // Only these four spellings give a TIFF; every other extension, .mpo included, is written as
  // JPEG data.
  bool tiff = ext == ".tif" || ext == ".TIF" || ext == ".tiff" || ext == ".TIFF";
  // Made under a short hidden name first, so any name (up to 255 bytes) works.
  std::string made = fs::path(path).parent_path().string() + (tiff ? "/.made.tif" : "/.made.jpg");
  // A 4 by 3 image in the given colour; a failed write throws so a test never goes on with a
  // missing file.
  if (!testsupport::write_image(made, 4, 3, nullptr, nullptr, rgb)) throw std::runtime_error("image " + made);
  // The rename gives the file its final name, since write_image only ever sees the short one.
  fs::rename(made, path);
}

// One exiftool call rates all files; -overwrite_original leaves no backup copies in the shoot, so
// tree sees no extra files, and a non-zero status throws.
void Shoot::rate(const std::vector<std::string>& rels, int rating) {
  std::vector<std::string> argv = {exiftool, "-q", "-q", "-overwrite_original",
                                   "-XMP:Rating=" + std::to_string(rating)};
  for (const std::string& r : rels) argv.push_back(at(r));
  RunResult r = testsupport::run(argv);
  if (r.status != 0) throw std::runtime_error("exiftool failed: " + r.err);
}

std::string Shoot::rating_of(const std::string& rel) const {
  // -b prints the bare value with -n keeping it numeric, so a rating of 4 comes back as "4" and a
  // missing tag as "".
  return testsupport::run({exiftool, "-XMP:Rating", "-b", "-n", "-q", "-q", at(rel)}).out;
}

// Starts from the twelve standard keys; a change to a known key overwrites it in place, keeping
// the key order, and an unknown key is appended. Example: {{"MovingOption","2"},{"Foo","x"}} gives
// MovingOption = 2 as the twelfth line and Foo = x as a thirteenth. A key changed twice keeps its
// last value.
std::string Shoot::params(const Params& changes) const {
  Params values = {{"Language", "1"},       {"VerboseMode", "1"},    {"PathofImages", root()},
                   {"Subfolder", "3"},      {"Sort_org", "0"},       {"Sort_za", "0"},
                   {"Sort_zlr", "0"},       {"Sort_zs", "0"},        {"Sort_ze_mpo", "0"},
                   {"LowerThreshold", "0"}, {"UpperThreshold", "1"}, {"MovingOption", "0"}};
  for (const auto& change : changes) {
    bool known = false;
    for (auto& v : values)
      if (v.first == change.first) v.second = change.second, known = true;
    if (!known) values.push_back(change);
  }
  std::string text = "% parameter file of the sorter\n";
  for (const auto& v : values)
    if (v.second != absent) text += v.first + " = " + v.second + "\n";
  // The file sits in the temporary directory beside the shoot, not below root, so it never shows
  // up in tree(); each call overwrites it.
  std::string path = dir_ / "veldra_sorting.ini";
  testsupport::write_file(path, text);
  return path;
}

RunResult Shoot::run(const std::string& param_file, const std::vector<std::string>& env,
                     const std::vector<std::string>& launcher) const {
  // The sorter sees only these variables and the extras in env, nothing of the test's own
  // environment.
  std::vector<std::string> full = {"APPDATA=" + app(), "PATH=/usr/bin:/bin"};
  full.insert(full.end(), env.begin(), env.end());
  // argv is the launcher's words, then the binary, then the parameter file as its only argument.
  std::vector<std::string> argv = launcher;
  argv.push_back(testsupport::built("sorter/veldra_sorting"));
  argv.push_back(param_file);
  return testsupport::run(argv, full, cwd(), "", 300);
}

namespace {

void give_to(const std::string& path, const struct passwd& pw) {
  // lchown changes a link itself, never the file it points to; any failure throws.
  if (lchown(path.c_str(), pw.pw_uid, pw.pw_gid) != 0) throw std::runtime_error("chown " + path);
}

// Every folder below `top`, `top` included.
std::vector<std::string> folders_below(const std::string& top) {
  // Symlinked folders are skipped, so a link below root is never made read-only through its
  // target.
  std::vector<std::string> folders = {top};
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.is_directory() && !e.is_symlink()) folders.push_back(e.path().string());
  return folders;
}

}  // namespace

std::string Shoot::restricted_unavailable() const {
  // Without root the chmod route below works for anyone, so only a root run depends on whether the
  // user nobody can start the binary.
  if (geteuid() != 0) return "";
  return testsupport::nobody_cannot_run(testsupport::built("sorter/veldra_sorting"));
}

RunResult Shoot::run_restricted(const std::string& param_file, const std::vector<std::string>& writable) const {
  std::vector<std::string> writable_paths;
  // An empty entry means root itself.
  for (const std::string& rel : writable) writable_paths.push_back(rel.empty() ? root() : at(rel));

  if (geteuid() == 0) {
    const struct passwd* pw = getpwnam("nobody");
    if (!pw) throw std::runtime_error("no user nobody");
    // The temporary directory is opened to others so nobody can reach the shoot and the
    // application data.
    chmod(dir_.path().c_str(), 0755);
    give_to(app(), *pw);
    // Everything in the application data becomes nobody's, but of the writable paths only the
    // folders themselves, not their contents.
    for (const auto& e : fs::recursive_directory_iterator(app())) give_to(e.path().string(), *pw);
    for (const std::string& path : writable_paths) give_to(path, *pw);
    return run(param_file, {}, testsupport::as_nobody());
  }

  // Only folders whose chmod succeeded are recorded, so the restore below touches no other folder;
  // fs::equivalent needs every writable path to exist.
  std::vector<std::string> locked;
  for (const std::string& folder : folders_below(root())) {
    bool open = false;
    for (const std::string& path : writable_paths) open = open || fs::equivalent(folder, path);
    if (!open && chmod(folder.c_str(), 0555) == 0) locked.push_back(folder);
  }
  RunResult r = run(param_file);
  // Folders are reopened to 0755 whatever mode they had before the run.
  for (const std::string& folder : locked) chmod(folder.c_str(), 0755);
  return r;
}

// Keyed by relative path in a sorted map, so two snapshots compare equal regardless of listing
// order.
std::map<std::string, std::string> Shoot::tree() const {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root())) {
    std::string rel = fs::relative(e.path(), root()).string();
    // Only regular files are read: a named pipe would block the test.
    if (e.is_symlink()) files[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) files[rel + "/"] = "";
    else if (e.is_regular_file()) files[rel] = testsupport::read_file(e.path().string());
    else files[rel] = "<special>";
  }
  return files;
}

}  // namespace sortertest
