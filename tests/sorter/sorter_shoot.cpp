#include "tests/sorter/sorter_shoot.h"

#include <cstdio>
#include <filesystem>

namespace sortertest {

namespace fs = std::filesystem;
using testsupport::RunResult;

const char* const absent = "\x01" "absent";
static const char* const exiftool = "/usr/bin/exiftool";

Shoot::Shoot() {
  testsupport::make_dirs(app() + "/Veldra Rating");
  testsupport::make_dirs(root());
  testsupport::make_dirs(cwd());
}

void Shoot::image(const std::string& rel, unsigned rgb) {
  std::string path = at(rel);
  testsupport::make_dirs(fs::path(path).parent_path().string());
  std::string ext = fs::path(path).extension().string();
  bool tiff = ext == ".tif" || ext == ".TIF" || ext == ".tiff" || ext == ".TIFF";
  // Made under a short hidden name first, so any name (up to 255 bytes) works.
  std::string made = fs::path(path).parent_path().string() + (tiff ? "/.made.tif" : "/.made.jpg");
  if (!testsupport::write_image(made, 4, 3, nullptr, nullptr, rgb)) throw std::runtime_error("image " + made);
  fs::rename(made, path);
}

void Shoot::rate(const std::vector<std::string>& rels, int rating) {
  std::vector<std::string> argv = {exiftool, "-q", "-q", "-overwrite_original",
                                   "-XMP:Rating=" + std::to_string(rating)};
  for (const std::string& r : rels) argv.push_back(at(r));
  RunResult r = testsupport::run(argv);
  if (r.status != 0) throw std::runtime_error("exiftool failed: " + r.err);
}

std::string Shoot::rating_of(const std::string& rel) const {
  return testsupport::run({exiftool, "-XMP:Rating", "-b", "-n", "-q", "-q", at(rel)}).out;
}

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
  std::string path = dir_ / "veldra_sorting.ini";
  testsupport::write_file(path, text);
  return path;
}

RunResult Shoot::run(const std::string& param_file, const std::vector<std::string>& env) const {
  std::vector<std::string> full = {"APPDATA=" + app(), "PATH=/usr/bin:/bin"};
  full.insert(full.end(), env.begin(), env.end());
  return testsupport::run({testsupport::built("sorter/veldra_sorting"), param_file}, full, cwd(), "", 300);
}

std::map<std::string, std::string> Shoot::tree() const {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root())) {
    std::string rel = fs::relative(e.path(), root()).string();
    if (e.is_directory()) files[rel + "/"] = "";
    else files[rel] = testsupport::read_file(e.path().string());
  }
  return files;
}

}  // namespace sortertest
